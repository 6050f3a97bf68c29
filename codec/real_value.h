#pragma once
// codec/real_value.h: reals as tagged values.
// Contents: empty for 0.0 (either sign); 0x00 and the "%e" text (seven significant digits, so
// a real that crosses the wire keeps only those); 0x40 +infinity; 0x41 -infinity; 0x60 NaN.
// The text follows the C locale's decimal point only as long as the process never sets a
// locale.

#include "codec/be_stream.h"

// Expects BE_REAL ("Wrong tag, expected BE_REAL") and at most 59 content bytes, else "data out
// of range in read_bool" (this reader's text is the boolean reader's). Text that converts to
// 0.0 is stored and gives "Zero/non-zero real mismatch"; another first byte gives "Unsupported
// real number format revceived" with nothing stored. NaN reads back as the quiet NaN with bits
// 0x7FF8000000000000. The tag argument works as for every reader: 0 reads the identifier.
const char *read_real(be_stream *stream, double *out, int tag);

// Writes 0x09, the length and the contents in one write; returns at the first failed write.
const char *write_real(be_stream *stream, double value);
