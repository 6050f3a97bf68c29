// fuzz/messages.cpp: every message reader of the catalogue through its descriptor.
// The first byte picks the message (its index in catalogue_messages, taken modulo the count, so
// rows added at the end keep the meaning of older inputs), the second whether the caller reads
// the identifier first; the rest is wire. The read runs whole and one byte per read, which must
// agree. A message that reads is written again; the writer's bytes must read back equal and
// write again unchanged, and a complete message must span exactly the bytes a plain skip of the
// value passes over. Records start zeroed and are freed after every read, failed or not.

#include "codec/tags.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wire_reference.h"
#include "modules/Crypto/c/bignum.h"
#include "protocol/catalogue.h"
#include "protocol/message_scheme.h"
#include "tests/support/memory_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

size_t member_size(field_kind kind)
{
    switch (kind) {
    case FIELD_SINT:
    case FIELD_BOOL:
    case FIELD_ENUM:
        return sizeof(int32_t);
    case FIELD_UINT:
        return sizeof(uint32_t);
    case FIELD_STRING:
        return sizeof(char *);
    case FIELD_BIGNUM:
        return sizeof(bignum *);
    }
    return 0;
}

// The record's size as the descriptor lays it out: exactly that much is allocated, so a member
// written past the end is caught.
size_t record_size(const message_desc *m)
{
    size_t size = 0;
    for (size_t i = 0; i < m->field_count; i++) {
        size_t end = m->fields[i].offset + member_size(m->fields[i].kind);
        if (end > size)
            size = end;
    }
    return size;
}

// A zeroed record that frees its strings and big numbers when it goes.
class Record {
public:
    explicit Record(const message_desc *m) : m_(m), data_(calloc(1, record_size(m) + !m->field_count))
    {
        FUZZ_CHECK(data_);
    }
    ~Record()
    {
        message_free(m_, data_);
        // message_free leaves null pointers behind.
        for (size_t i = 0; i < m_->field_count; i++) {
            const field_desc &f = m_->fields[i];
            if (f.kind == FIELD_STRING || f.kind == FIELD_BIGNUM)
                FUZZ_CHECK(*pointer(f) == nullptr);
        }
        free(data_);
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    void *data()
    {
        return data_;
    }
    void *const *pointer(const field_desc &f) const
    {
        return reinterpret_cast<void *const *>(static_cast<char *>(data_) + f.offset);
    }
    int64_t integer(const field_desc &f) const
    {
        const char *at = static_cast<const char *>(data_) + f.offset;
        if (f.kind == FIELD_UINT) {
            uint32_t v;
            memcpy(&v, at, sizeof v);
            return v;
        }
        int32_t v;
        memcpy(&v, at, sizeof v);
        return v;
    }

private:
    const message_desc *m_;
    void *data_;
};

std::string magnitude_of(const bignum *num)
{
    FUZZ_CHECK(num->len <= num->size);
    FUZZ_CHECK(num->len == 0 || num->data[num->len - 1] != 0);
    std::string out(num->len * 4 + 1, '\0');
    size_t length = out.size();
    FUZZ_CHECK(bn_get_data(num, reinterpret_cast<uint8_t *>(&out[0]), &length) == nullptr);
    out.resize(length);
    return out;
}

// The field values of a record as text, for comparing two records.
std::vector<std::string> fields_of(const message_desc *m, const Record &r)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < m->field_count; i++) {
        const field_desc &f = m->fields[i];
        switch (f.kind) {
        case FIELD_SINT:
        case FIELD_UINT:
        case FIELD_BOOL:
        case FIELD_ENUM: {
            int64_t v = r.integer(f);
            if (f.kind == FIELD_BOOL)
                FUZZ_CHECK(v == 0 || v == 1);
            if (f.kind == FIELD_SINT || f.kind == FIELD_UINT)
                FUZZ_CHECK(v >= f.min && v <= f.max);
            out.push_back(std::to_string(v));
            break;
        }
        case FIELD_STRING: {
            const char *text = static_cast<const char *>(*r.pointer(f));
            FUZZ_CHECK(text);
            FUZZ_CHECK(strlen(text) <= static_cast<size_t>(f.max));
            out.push_back(text);
            break;
        }
        case FIELD_BIGNUM: {
            const bignum *num = static_cast<const bignum *>(*r.pointer(f));
            FUZZ_CHECK(num);
            out.push_back(magnitude_of(num));
            break;
        }
        }
    }
    return out;
}

struct Read {
    std::string error; // empty for success
    bool ok = false;
    size_t consumed = 0;
    std::vector<std::string> fields;
};

Read read_message(const message_desc *m, bool tag_first, const Bytes &wire,
                  MemoryStream::Delivery delivery)
{
    MemoryStream in(wire, delivery);
    Record record(m);
    Read out;
    int tag = 0;
    const char *e = tag_first ? read_tag(in.stream(), &tag) : nullptr;
    if (!e)
        e = message_read(in.stream(), m, record.data(), tag);
    out.consumed = in.consumed();
    if (e) {
        out.error = e;
        FUZZ_CHECK(!out.error.empty());
        return out;
    }
    out.ok = true;
    out.fields = fields_of(m, record);
    return out;
}

// Writes a record holding the given field values.
Bytes write_message(const message_desc *m, const std::vector<std::string> &fields,
                    std::string *error, uint64_t limit = UINT64_MAX)
{
    Record record(m);
    char *base = static_cast<char *>(record.data());
    for (size_t i = 0; i < m->field_count; i++) {
        const field_desc &f = m->fields[i];
        char *at = base + f.offset;
        switch (f.kind) {
        case FIELD_SINT:
        case FIELD_BOOL:
        case FIELD_ENUM: {
            int32_t v = static_cast<int32_t>(std::stoll(fields[i]));
            memcpy(at, &v, sizeof v);
            break;
        }
        case FIELD_UINT: {
            uint32_t v = static_cast<uint32_t>(std::stoll(fields[i]));
            memcpy(at, &v, sizeof v);
            break;
        }
        case FIELD_STRING: {
            char *text = strdup(fields[i].c_str());
            FUZZ_CHECK(text);
            memcpy(at, &text, sizeof text);
            break;
        }
        case FIELD_BIGNUM: {
            const std::string &bytes = fields[i];
            bignum *num = bn_new_sized(0, bytes.size() / 4 + 1);
            FUZZ_CHECK(num);
            FUZZ_CHECK(bn_set_data(num, reinterpret_cast<const uint8_t *>(bytes.data()),
                                   bytes.size()) == nullptr);
            memcpy(at, &num, sizeof num);
            break;
        }
        }
    }
    MemoryStream out;
    out.fail_writes_after(limit);
    const char *e = message_write(out.stream(), m, record.data());
    *error = e ? e : "";
    return out.written();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FUZZ_CHECK(catalogue_message_count > 0);
    FuzzInput input(data, size);
    const message_desc *m = catalogue_messages[input.byte() % catalogue_message_count];
    bool tag_first = input.byte() & 1;
    Bytes wire(input.here(), input.here() + input.left());

    Read whole = read_message(m, tag_first, wire, MemoryStream::WHOLE);
    Read trickle = read_message(m, tag_first, wire, MemoryStream::ONE_BYTE);
    FUZZ_CHECK(whole.error == trickle.error);
    if (!whole.ok)
        return 0;
    FUZZ_CHECK(whole.consumed == trickle.consumed);
    FUZZ_CHECK(whole.fields == trickle.fields);

    // A complete message is one whole value: a plain skip passes over exactly its bytes. Its
    // trailing values may nest as deep below the message as skipped values may below the top.
    if (!m->incomplete && !tag_first) {
        WireRef ref{wire.data(), wire.size()};
        ref.max_depth = BE_MAX_SKIP_DEPTH + 1;
        FUZZ_CHECK(ref.skip_value() == nullptr);
        FUZZ_CHECK(ref.pos == whole.consumed);
    }

    std::string error;
    Bytes written = write_message(m, whole.fields, &error);
    if (!error.empty()) {
        // Readers take big numbers of any length; writers stop at 140 bytes.
        bool long_bignum = false;
        for (size_t i = 0; i < m->field_count; i++) {
            if (m->fields[i].kind == FIELD_BIGNUM && whole.fields[i].size() > 140 &&
                error == std::string(m->name) + "." + m->fields[i].name +
                             ": Buffer given to bn_get_data is too small")
                long_bignum = true;
        }
        FUZZ_CHECK(long_bignum);
        return 0;
    }
    // Writes refused past some byte: the writer fails with the stream's text (wrapped in the
    // field's name inside a field) exactly when the message does not fit, and what went out is
    // the front of the full message.
    size_t sum = 0;
    for (uint8_t b : wire)
        sum += b;
    size_t limit = sum % (written.size() + 1);
    std::string cut_error;
    Bytes cut = write_message(m, whole.fields, &cut_error, limit);
    FUZZ_CHECK(cut.size() <= limit && std::equal(cut.begin(), cut.end(), written.begin()));
    const std::string refused = MemoryStream::WRITE_LIMIT;
    if (limit >= written.size())
        FUZZ_CHECK(cut_error.empty() && cut == written);
    else
        FUZZ_CHECK(cut_error.size() >= refused.size() &&
                   cut_error.compare(cut_error.size() - refused.size(), refused.size(), refused) == 0);

    Read back = read_message(m, false, written, MemoryStream::WHOLE);
    FUZZ_CHECK(back.ok);
    FUZZ_CHECK(back.consumed == written.size());
    FUZZ_CHECK(back.fields == whole.fields);
    std::string again_error;
    FUZZ_CHECK(write_message(m, back.fields, &again_error) == written);
    FUZZ_CHECK(again_error.empty());
    return 0;
}
