#pragma once
// tests/support/codec_runs.h: runs a reader or writer every way the codec must survive.
// Readers: the whole input, one byte per read, and cut short inside what they consume.
// Writers: unhindered, and with the stream's writes failing after every shorter byte count.

#include "codec/be_stream.h"
#include "tests/support/bytes.h"

#include <functional>
#include <string>

// A reader under test: reads from the stream and returns "error: <text>" or "ok: <value>", having
// released whatever it allocated (also after a failure).
using ReaderCall = std::function<std::string(be_stream *)>;

struct ReaderRuns {
    std::string outcome;   // the whole-input run's result
    size_t consumed = 0;   // bytes that run consumed
    std::string problems;  // disagreements between the ways; empty when all agree
};

// The one-byte run must give the same outcome as the whole run, and every input cut before the
// consumed count must give an error (cut runs may differ in their text).
ReaderRuns run_reader(const Bytes &input, const ReaderCall &read);

// "error: <text>" for a non-null text, else "ok: " + value.
std::string outcome(const char *error, const std::string &value = "");

// A writer under test: writes to the stream, returns its error text or null.
using WriterCall = std::function<const char *(be_stream *)>;

struct WriterRuns {
    const char *error = nullptr; // the unhindered run's text
    Bytes written;               // what it wrote
    std::string problems;        // limited runs that did not fail cleanly
};

// Each limited run (limit k below the full output) must fail with MemoryStream's write-limit
// text and leave a prefix of the full output of at most k bytes.
WriterRuns run_writer(const WriterCall &write);
