// tests/support/codec_runs.cpp: the reader and writer drills.

#include "tests/support/codec_runs.h"

#include "tests/support/memory_stream.h"

#include <algorithm>

// The "error: " prefix is what run_reader looks for, so reader calls must build their result in
// this form.
std::string outcome(const char *error, const std::string &value)
{
    if (error)
        return std::string("error: ") + error;
    return "ok: " + value;
}

ReaderRuns run_reader(const Bytes &input, const ReaderCall &read)
{
    ReaderRuns runs;
    {
        MemoryStream whole(input);
        runs.outcome = read(whole.stream());
        runs.consumed = whole.consumed();
    }
    {
        MemoryStream trickle(input, MemoryStream::ONE_BYTE);
        std::string one = read(trickle.stream());
        if (one != runs.outcome)
            runs.problems += "one byte per read gave \"" + one + "\"\n";
    }
    // Cuts stop at what the full run consumed, since bytes after that play no part in the message.
    // With 5 bytes consumed, lengths 0 to 4 are tried, each in both deliveries.
    for (size_t cut = 0; cut < runs.consumed; cut++) {
        for (MemoryStream::Delivery delivery : {MemoryStream::WHOLE, MemoryStream::ONE_BYTE}) {
            MemoryStream part(Bytes(input.begin(), input.begin() + static_cast<long>(cut)),
                delivery);
            std::string got = read(part.stream());
            // Any error will do for a truncated input; only a result that does not start with the
            // prefix is a problem.
            if (got.rfind("error: ", 0) != 0)
                runs.problems += "cut after " + std::to_string(cut) + " bytes gave \"" + got +
                    "\"\n";
        }
    }
    return runs;
}

WriterRuns run_writer(const WriterCall &write)
{
    WriterRuns runs;
    {
        MemoryStream out;
        runs.error = write(out.stream());
        runs.written = out.written();
    }
    // Repeats the write once for each shorter limit, so the call must produce the same bytes every
    // time.
    for (size_t limit = 0; limit < runs.written.size(); limit++) {
        MemoryStream out;
        out.fail_writes_after(limit);
        const char *e = write(out.stream());
        const std::string at = "limit " + std::to_string(limit) + ": ";
        if (!e || std::string(e) != MemoryStream::WRITE_LIMIT)
            runs.problems += at + "gave \"" + (e ? e : "(null)") + "\"\n";
        const Bytes &got = out.written();
        // The size is tested first, which keeps std::equal from running past the end of
        // runs.written.
        if (got.size() > limit ||
            !std::equal(got.begin(), got.end(), runs.written.begin()))
            runs.problems += at + "left " + hex(got) + "\n";
    }
    return runs;
}
