// Every message of the protocol, written out by hand from the message tables: its reader and
// writer must exist under these names with these record types (else this file does not
// compile), and the generated catalogue must hold exactly these messages with these
// identifiers and fields, so a dropped or mistyped row fails here.

#include "protocol/protocol.h"

#include "codec/tags.h"
#include "tests/support/bytes.h"
#include "tests/support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace {

// One row of the expected protocol. The record types differ from row to row, so both function
// pointers take void pointers and the lambdas made by ROW cast them back to the real type.
struct Message {
    // Compared with the catalogue's name and also used as the trace label, so a failure inside a
    // loop tells which message it belongs to.
    const char *name;
    // Hex text for bytes(). It is one byte for most messages and two for those that begin with 7F.
    const char *identifier; // the identifier bytes, then the indefinite-length byte follows
    const char *fields;     // name:kind in wire order; integers without bounds span 32 bits
    // Returns null on success and an error text otherwise. The round trip passes tag 0, which
    // makes the reader take the identifier from the stream itself.
    const char *(*read)(be_stream *stream, void *record, int tag);
    const char *(*write)(be_stream *stream, const void *record);
};

// Size of the raw buffers that stand in for a record of whichever type a row has. ROW asserts at
// compile time that its record fits, so a record that grows past 64 bytes stops the build instead
// of overrunning the buffer.
constexpr size_t kRecordRoom = 64;

// A message with a record: the record type is the message name.
#define ROW(m, id, fields, reader, writer)                                                       \
    {#m, id, fields,                                                                             \
     [](be_stream *s, void *r, int tag) {                                                        \
         static_assert(sizeof(m) <= kRecordRoom, "record room");                                 \
         return reader(s, static_cast<m *>(r), tag);                                             \
     },                                                                                          \
     [](be_stream *s, const void *r) { return writer(s, static_cast<const m *>(r)); }}
// A message without fields, hence without a record.
#define ROW0(m, id, reader, writer)                                                              \
    {#m, id, "", [](be_stream *s, void *r, int tag) { return reader(s, r, tag); },              \
     [](be_stream *s, const void *) { return writer(s); }}

// Rows must stand in the same order as catalogue_messages, because both tests pair the two arrays
// by index. The identifier could not serve as a key: 30 is shared by all list elements, and A0 to
// A3 return in several groups. A new message therefore needs its row at the matching position.
const Message kMessages[] = {
    // Negotiation.
    ROW(client_wants, "60", "version:sint(0..65535)", read_client_wants_incomplete,
        write_client_wants_incomplete),
    ROW0(client_no_auth, "A0", read_client_no_auth, write_client_no_auth),
    ROW(client_private_key, "A1",
        "name:str(256) domain:str(1024) id:str(128) hasMasterKey:bool hasHallmark:bool "
        "testing:bool",
        read_client_private_key, write_client_private_key),
    ROW0(client_password, "A2", read_client_password, write_client_password),
    ROW(wants_link_handshake, "A3",
        "stationGID:uint signPub_n:bignum signPub_e:bignum cryptPub_n:bignum cryptPub_e:bignum",
        read_wants_link_handshake, write_wants_link_handshake),
    ROW(server_offers, "61", "version:sint(0..65535)", read_server_offers_incomplete,
        write_server_offers_incomplete),
    ROW0(server_no_auth, "A0", read_server_no_auth, write_server_no_auth),
    ROW(server_private_key, "A1", "hasMasterKey:bool hasHallmark:bool", read_server_private_key,
        write_server_private_key),
    ROW0(server_password, "A2", read_server_password, write_server_password),
    ROW(link_handshake_init, "A3",
        "stationGID:uint signPub_n:bignum signPub_e:bignum cryptPub_n:bignum cryptPub_e:bignum",
        read_link_handshake_init, write_link_handshake_init),
    ROW0(negotiate_ack, "62", read_negotiate_ack, write_negotiate_ack),
    ROW(negotiate_nack, "63", "reason:str(1024)", read_negotiate_nack, write_negotiate_nack),

    // Configuration and check-in: exchange messages.
    ROW(configure_req, "68",
        "packageId:sint majorVersion:sint minorVersion:sint buildNumber:sint agentCaps:sint",
        read_configure_req_incomplete, write_configure_req_incomplete),
    ROW(configure_resp, "69", "id:str(256) checkinFrequency:sint(-1..86400)",
        read_configure_resp_incomplete, write_configure_resp_incomplete),
    ROW0(checkin_req, "6A", read_checkin_req_incomplete, write_checkin_req_incomplete),
    ROW(checkin_resp, "6B", "checkinAck:bool confChanged:bool upgradeAvailable:bool",
        read_checkin_resp_incomplete, write_checkin_resp_incomplete),
    // Configuration alternatives.
    ROW0(continuous_conf, "A0", read_continuous_conf_incomplete,
         write_continuous_conf_incomplete),
    ROW0(enum_conf, "A1", read_enum_conf_incomplete, write_enum_conf_incomplete),
    ROW0(log_conf, "A2", read_log_conf, write_log_conf),
    ROW0(real_continuous_conf, "A3", read_real_continuous_conf_incomplete,
         write_real_continuous_conf_incomplete),
    ROW(adv_log_conf, "A4", "recordSeparator:str(1024) separatorInclusion:enum",
        read_adv_log_conf_incomplete, write_adv_log_conf_incomplete),
    // List elements.
    ROW(check_result, "30", "checkTime:sint comment:str(256) status:enum",
        read_check_result_incomplete, write_check_result_incomplete),
    ROW(action_conf, "30", "id:str(256)", read_action_conf, write_action_conf),
    ROW(action_conf_group, "30", "id:str(256)", read_action_conf_group_incomplete,
        write_action_conf_group_incomplete),
    ROW(check_description, "30",
        "id:sint descriptionGood:str(256) descriptionWarn:str(256) descriptionAlert:str(256)",
        read_check_description, write_check_description),
    ROW(check, "30", "id:str(256) name:str(256) comment:str(4096) type:enum unit:str(256)",
        read_check_incomplete, write_check_incomplete),
    ROW(check_group, "30", "id:str(256) name:str(256)", read_check_group_incomplete,
        write_check_group_incomplete),
    ROW(alert_group, "30", "id:str(256)", read_alert_group, write_alert_group),
    ROW(rule, "30", "regex:str(1024) status:enum decision:enum destination:str(32)", read_rule,
        write_rule),
    ROW(check_conf, "30", "frequency:sint(-1..86400) id:str(256)", read_check_conf_incomplete,
        write_check_conf_incomplete),
    ROW(check_conf_group, "30", "id:str(256)", read_check_conf_group_incomplete,
        write_check_conf_group_incomplete),
    ROW(host_info_line, "30", "label:str(256) value:str(1024)", read_host_info_line,
        write_host_info_line),
    ROW(server_name_port, "30", "name:str(256) port:sint(1..65535)", read_server_name_port,
        write_server_name_port),

    // Key, time and maintenance.
    ROW(diffie_hellmann_parameters, "64", "modulus:bignum generator:bignum",
        read_diffie_hellmann_parameters, write_diffie_hellmann_parameters),
    ROW(sporadic_bignum, "65", "num:bignum", read_sporadic_bignum, write_sporadic_bignum),
    ROW(auth_challenge, "66", "num:bignum", read_auth_challenge, write_auth_challenge),
    ROW(auth_response, "67", "num:bignum", read_auth_response, write_auth_response),
    ROW(upgrade_req, "6C",
        "packageId:sint majorVersion:sint minorVersion:sint buildNumber:sint agentCaps:sint",
        read_upgrade_req, write_upgrade_req),
    ROW(upgrade_resp, "6D", "requiredCaps:sint data:str(16777216)", read_upgrade_resp,
        write_upgrade_resp),
    ROW(server_time_req, "77", "agentTimeSec:sint agentTimeUSec:sint(0..999999)",
        read_server_time_req, write_server_time_req),
    ROW(server_time_resp, "78", "serverTimeSec:sint serverTimeUSec:sint(0..999999)",
        read_server_time_resp, write_server_time_resp),
    ROW(g_s_l_nonce, "7A", "nonce:bignum", read_g_s_l_nonce, write_g_s_l_nonce),
    ROW(g_s_l_signed_nonce, "7B", "snonce:bignum", read_g_s_l_signed_nonce,
        write_g_s_l_signed_nonce),
    ROW(g_s_l_keep_alive, "7D", "interval:sint", read_g_s_l_keep_alive, write_g_s_l_keep_alive),
    ROW(downtime_req, "7E", "downtimeInMinutes:sint comment:str(256)", read_downtime_req,
        write_downtime_req),
    ROW(downtime_resp, "7F 1F", "success:bool message:str(1024)", read_downtime_resp,
        write_downtime_resp),
    ROW0(h_w_scan_req, "7F 20", read_h_w_scan_req, write_h_w_scan_req),
    ROW(h_w_scan_resp, "7F 21", "nack:bool", read_h_w_scan_resp, write_h_w_scan_resp),
    ROW0(rescan_req, "7F 22", read_rescan_req, write_rescan_req),
    ROW(rescan_resp, "7F 23", "success:bool message:str(1024)", read_rescan_resp,
        write_rescan_resp),
};

#undef ROW0
#undef ROW

// The four bare enumerated-value pairs.
using EnumReader = const char *(*)(be_stream *, int32_t *, int);
using EnumWriter = const char *(*)(be_stream *, int32_t);
// These pairs carry no record and have no row in the table, so their signatures are pinned at
// compile time. The comparison is exact: a changed parameter type fails here even where a call
// would still compile through a conversion. Readers store through a pointer, writers take the
// value itself.
static_assert(std::is_same_v<decltype(&read_check_status), EnumReader>);
static_assert(std::is_same_v<decltype(&write_check_status), EnumWriter>);
static_assert(std::is_same_v<decltype(&read_check_type), EnumReader>);
static_assert(std::is_same_v<decltype(&write_check_type), EnumWriter>);
static_assert(std::is_same_v<decltype(&read_rule_decision), EnumReader>);
static_assert(std::is_same_v<decltype(&write_rule_decision), EnumWriter>);
static_assert(std::is_same_v<decltype(&read_separator_inclusion), EnumReader>);
static_assert(std::is_same_v<decltype(&write_separator_inclusion), EnumWriter>);

// Renders a catalogue descriptor in the notation of Message::fields, so that names, kinds, bounds
// and order are all compared as one string. A message without fields gives an empty string, which
// is what ROW0 expects.
std::string signature(const message_desc *m)
{
    std::string out;
    for (size_t i = 0; i < m->field_count; i++) {
        const field_desc &f = m->fields[i];
        // The separator goes before each field but the first, so there is no trailing space to
        // upset the comparison.
        out += (i ? " " : "") + std::string(f.name) + ":";
        // A kind without a case here would add nothing after the colon, and the text would then
        // differ from any row that names a kind.
        switch (f.kind) {
        case FIELD_SINT:
            out += "sint";
            // Bounds are left out only when both are the full 32-bit limits. One narrower side is
            // enough to print the pair: 0 and 65535 give "sint(0..65535)".
            if (f.min != INT32_MIN || f.max != INT32_MAX)
                out += "(" + std::to_string(f.min) + ".." + std::to_string(f.max) + ")";
            break;
        case FIELD_UINT:
            out += "uint";
            // The full range of an unsigned field starts at 0, so its limits differ from those of
            // the signed case above.
            if (f.min != 0 || f.max != UINT32_MAX)
                out += "(" + std::to_string(f.min) + ".." + std::to_string(f.max) + ")";
            break;
        case FIELD_BOOL:
            out += "bool";
            break;
        case FIELD_ENUM:
            out += "enum";
            break;
        case FIELD_STRING:
            // Only the upper bound is shown, for instance "str(256)"; a string's lower bound, if
            // set, would go unnoticed by this test.
            out += "str(" + std::to_string(f.max) + ")";
            break;
        case FIELD_BIGNUM:
            out += "bignum";
            break;
        }
    }
    return out;
}

TEST(ProtocolNamesTest, CatalogueHoldsExactlyTheseMessages)
{
    // This has to be fatal: the loop indexes both arrays with one counter, and a shorter table
    // would be read past its end.
    ASSERT_EQ(std::size(kMessages), catalogue_message_count);
    for (size_t i = 0; i < catalogue_message_count; i++) {
        const Message &want = kMessages[i];
        // The descriptor at the same index; a swapped pair of rows shows up as two name
        // mismatches.
        const message_desc *m = catalogue_messages[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(want.name, m->name);
        // The right side is a std::string, so this compares text and not pointers.
        EXPECT_EQ(want.fields, signature(m));

        MemoryStream tag;
        // The descriptor holds the tag as a number. Sending it through write_tag turns it into
        // identifier bytes, which can then be compared with the table, including the two-byte
        // ones.
        ASSERT_EQ(nullptr, write_tag(tag.stream(), m->tag));
        // Both sides are turned into hex text so that a failure prints readable bytes.
        EXPECT_EQ(hex(bytes(want.identifier)), hex(tag.written()));
    }
}

// The named functions themselves: a record of nulls and minimums goes out under the message's
// identifier and comes back through the named reader.
TEST(ProtocolNamesTest, NamedReadersAndWritersRoundTrip)
{
    for (size_t i = 0; i < std::size(kMessages); i++) {
        const Message &want = kMessages[i];
        // The descriptor supplies what the table lacks: field offsets and minimums for filling the
        // record, and the layout that message_free works from.
        const message_desc *m = catalogue_messages[i];
        SCOPED_TRACE(want.name);
        // Zero is outside some bounds (server_name_port.port): integers start at their minimum.
        alignas(8) unsigned char sent[kRecordRoom] = {};
        for (size_t f = 0; f < m->field_count; f++) {
            // Only signed integers need a value. The other kinds stay zero from the buffer's
            // initialisation, which means null strings and numbers, false booleans and enum value
            // 0.
            if (m->fields[f].kind == FIELD_SINT) {
                // The minimum becomes the 32-bit value that the record stores: 1 for a port, -1
                // for checkinFrequency, INT32_MIN for an unbounded field.
                int32_t low = static_cast<int32_t>(m->fields[f].min);
                // The buffer is plain bytes, so the value is copied to its offset and not assigned
                // through a cast pointer.
                memcpy(sent + m->fields[f].offset, &low, sizeof low);
            }
        }
        MemoryStream out;
        ASSERT_EQ(nullptr, want.write(out.stream(), sent));
        // 80 is the indefinite-length byte that follows the identifier, so "7F 1F" gives the
        // three-byte head 7F 1F 80.
        Bytes head = bytes(want.identifier) + bytes("80");
        // Fatal, because the next line builds a range of head.size() bytes and would run past the
        // end of a shorter output.
        ASSERT_LE(head.size(), out.written().size());
        EXPECT_EQ(head, Bytes(out.written().begin(), out.written().begin() + head.size()));

        // The reader gets exactly what the writer produced, so this checks that the two agree with
        // each other; the exact field bytes are not compared here.
        MemoryStream in(out.written());
        alignas(8) unsigned char got[kRecordRoom] = {};
        EXPECT_EQ(nullptr, want.read(in.stream(), got, 0));
        // The reader must also take the closing zero bytes; a leftover here would be mistaken for
        // the start of the next message.
        EXPECT_EQ(0u, in.remaining());
        // Releases what the reader allocated in the record. The sent record needs no such call,
        // since its pointers are all null.
        message_free(m, got);
    }
}

} // namespace
