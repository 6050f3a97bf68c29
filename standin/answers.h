#pragma once
// standin/answers.h: the ways the stand-in server can answer the opening of the negotiation.
// A new behaviour is a new row of the answer table with its function.

#include "codec/be_stream.h"
#include "standin/recorder.h"

#include <cstdint>
#include <string>

struct answer_settings {
    int32_t version = 515;   // the version offered
    std::string reason = "No node configured for this agent"; // the refusal's reason
    long count = -1;         // size of a hostile answer's run; -1: the answer's own default
    int interval_ms = 100;   // pause before each trickled byte, and before a reset
};

// One accepted connection, as an answer function sees it.
struct connection {
    be_stream *stream;
    recorder *rec;
    const answer_settings *settings;
    bool reset = false; // set by an answer: end with a reset at once instead of draining
};

struct answer_mode {
    const char *name;
    const char *help;
    // Plays the server's side of one connection; returns null or why the exchange stopped.
    // The caller drains and closes the connection afterwards, or resets it when asked to.
    const char *(*answer)(connection *c);
};

// The table, ended by a row with a null name.
extern const answer_mode answer_modes[];

// The row with this name, or null.
const answer_mode *find_answer_mode(const char *name);
