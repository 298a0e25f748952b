// tests/tool/input_format_test.cpp - reading a message given as raw octets,
// hex text, base64 or PEM, and recognising which of them an input is.
//
// Every expected octet string is written out in hex; every malformed input
// must end in a tool_error with exit code 2 and one line of text that says
// where and what went wrong.
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/hex.h"
#include "tools/qbasn/common.h"
#include "tools/qbasn/input_format.h"

namespace {

using bytes = std::vector<unsigned char>;
using qbtool::input_format;

// Expected octets are written as hex text and read by support/hex.h, so they
// do not come from the code under test.

std::span<const unsigned char> span_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

bytes read(std::string_view text, input_format format) { return qbtool::message_octets(span_of(text), format); }

input_format recognised(std::string_view text) { return qbtool::recognise_input_format(span_of(text)); }

// The message of the input error that reading `text` ends in; checks that
// it is one and that its message is a single line.
std::string error_of(std::string_view text, input_format format) {
    try {
        const bytes got = read(text, format);
        ADD_FAILURE() << "no error; read " << got.size() << " octets";
    } catch (const qbtool::tool_error& e) {
        EXPECT_EQ(e.exit_code(), qbtool::kExitInput);
        const std::string message = e.what();
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(message.find('\r'), std::string::npos) << message;
        EXPECT_FALSE(message.empty());
        return message;
    }
    return "";
}

// error_row: an input and the message reading it ends in.
struct error_row {
    std::string_view input;
    std::string message;
};

// expect_errors: each row's input, read as `format`, ends in the row's message.
void expect_errors(input_format format, std::initializer_list<error_row> rows) {
    for (const error_row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(error_of(row.input, format), row.message);
    }
}

// value_s_t {5, "a", 01} behind the envelope, and its base64.
const char* const kValueHex = "04 02 AC DC 30 09 02 01 05 0C 01 61 04 01 01";
const char* const kValueBase64 = "BAKs3DAJAgEFDAFhBAEB";

// examples/messages/attrlist_s_t.bin (86 octets) and its base64, which ends
// in one '=' and holds a '/'.
const char* const kAttrlistHex =
    "04 02 AC DC 30 50 30 4E 30 22 0C 0A 64 65 70 61 72 74 6D 65 6E 74 30 14 30 12 02 01 01 0C 0B 65 "
    "6E 67 69 6E 65 65 72 69 6E 67 04 00 30 28 0C 05 62 61 64 67 65 30 1F 30 0D 02 01 07 0C 04 62 6C "
    "75 65 04 02 0A 0B 30 0E 02 01 FF 0C 07 65 78 70 69 72 65 64 04 00";
const std::string kAttrlistBase64 =
    "BAKs3DBQME4wIgwKZGVwYXJ0bWVudDAUMBICAQEMC2VuZ2luZWVyaW5nBAAwKAwFYmFkZ2UwHzANAgEHDARibHVlBAIKCzAOAgH/DAdleHBpcmVkBAA=";
// Wrapped at 64 columns (PEM's width) and at 76 (MIME's width).
const std::string kAttrlistBase64At64 =
    "BAKs3DBQME4wIgwKZGVwYXJ0bWVudDAUMBICAQEMC2VuZ2luZWVyaW5nBAAwKAwF\n"
    "YmFkZ2UwHzANAgEHDARibHVlBAIKCzAOAgH/DAdleHBpcmVkBAA=\n";
const std::string kAttrlistBase64At76 =
    "BAKs3DBQME4wIgwKZGVwYXJ0bWVudDAUMBICAQEMC2VuZ2luZWVyaW5nBAAwKAwFYmFkZ2UwHzAN\n"
    "AgEHDARibHVlBAIKCzAOAgH/DAdleHBpcmVkBAA=\n";

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// ---- names ----

TEST(InputFormat, names_of_the_formats) {
    EXPECT_EQ(qbtool::parse_input_format("auto"), input_format::automatic);
    EXPECT_EQ(qbtool::parse_input_format("raw"), input_format::raw);
    EXPECT_EQ(qbtool::parse_input_format("hex"), input_format::hex);
    EXPECT_EQ(qbtool::parse_input_format("base64"), input_format::base64);
    EXPECT_EQ(qbtool::parse_input_format("pem"), input_format::pem);
    EXPECT_EQ(qbtool::parse_input_format("automatic"), std::nullopt);
    EXPECT_EQ(qbtool::parse_input_format("PEM"), std::nullopt);
    EXPECT_EQ(qbtool::parse_input_format("b64"), std::nullopt);
    EXPECT_EQ(qbtool::parse_input_format(""), std::nullopt);
}

// ---- one message in every format ----

TEST(InputFormat, one_message_in_every_format_gives_the_same_octets) {
    const bytes expected = hex(kValueHex);
    ASSERT_EQ(expected.size(), 15u);
    const std::string raw(expected.begin(), expected.end());
    const std::string pem = std::string("-----BEGIN QBASN MESSAGE-----\n") + kValueBase64 + "\n-----END QBASN MESSAGE-----\n";
    EXPECT_EQ(read(raw, input_format::raw), expected);
    EXPECT_EQ(read(kValueHex, input_format::hex), expected);
    EXPECT_EQ(read(kValueBase64, input_format::base64), expected);
    EXPECT_EQ(read(pem, input_format::pem), expected);
    // And each recognised as what it is.
    EXPECT_EQ(recognised(raw), input_format::raw);
    EXPECT_EQ(recognised(kValueHex), input_format::hex);
    EXPECT_EQ(recognised(kValueBase64), input_format::base64);
    EXPECT_EQ(recognised(pem), input_format::pem);
    EXPECT_EQ(read(raw, input_format::automatic), expected);
    EXPECT_EQ(read(kValueHex, input_format::automatic), expected);
    EXPECT_EQ(read(kValueBase64, input_format::automatic), expected);
    EXPECT_EQ(read(pem, input_format::automatic), expected);
}

TEST(InputFormat, a_longer_message_in_every_format_gives_the_same_octets) {
    const bytes expected = hex(kAttrlistHex);
    ASSERT_EQ(expected.size(), 86u);
    const std::string raw(expected.begin(), expected.end());
    const std::string pem = "-----BEGIN QBASN MESSAGE-----\n" + kAttrlistBase64At64 + "-----END QBASN MESSAGE-----\n";
    for (input_format f : {input_format::raw, input_format::automatic}) EXPECT_EQ(read(raw, f), expected);
    for (input_format f : {input_format::hex, input_format::automatic}) EXPECT_EQ(read(kAttrlistHex, f), expected);
    for (input_format f : {input_format::base64, input_format::automatic}) EXPECT_EQ(read(kAttrlistBase64, f), expected);
    for (input_format f : {input_format::pem, input_format::automatic}) EXPECT_EQ(read(pem, f), expected);
}

// ---- raw ----

TEST(InputFormat, raw_keeps_every_octet_as_it_is) {
    EXPECT_EQ(read("DEADBEEF", input_format::raw), hex("44 45 41 44 42 45 45 46"));
    const std::string with_nul("\x30\x00\xEF\xBB\xBF", 5);  // a BOM-like tail stays too
    EXPECT_EQ(read(with_nul, input_format::raw), hex("30 00 EF BB BF"));
    const std::string bom_first("\xEF\xBB\xBF\x30\x00", 5);
    EXPECT_EQ(read(bom_first, input_format::raw), hex("EF BB BF 30 00"));
    EXPECT_TRUE(read("", input_format::raw).empty());
}

// ---- hex ----

TEST(InputFormat, hex_reads_pairs_white_space_and_comments) {
    EXPECT_EQ(read("# value_s_t\n04 02 AC DC 30 09 02 01 05\r\n\t0c 01 61 04 01 01 # the octet string\n", input_format::hex),
              hex(kValueHex));
    EXPECT_EQ(read("0402acdc", input_format::hex), hex("04 02 AC DC"));
    EXPECT_TRUE(read("  # nothing but a comment\n", input_format::hex).empty());
}

TEST(InputFormat, hex_errors_are_worded_as_before) {
    expect_errors(input_format::hex, {
        {"30 00\n0G", "hex input, line 2, column 2: 'G' is not a hex digit"},
        {"30 00 0", "hex input, line 1, column 7: odd number of hex digits (the last octet has one digit)"},
        {kValueBase64, "hex input, line 1, column 3: 'K' is not a hex digit"},
    });
}

// ---- base64 ----

TEST(InputFormat, base64_with_and_without_padding) {
    EXPECT_EQ(read("QQ==", input_format::base64), hex("41"));
    EXPECT_EQ(read("QQ", input_format::base64), hex("41"));
    EXPECT_EQ(read("QUI=", input_format::base64), hex("41 42"));
    EXPECT_EQ(read("QUI", input_format::base64), hex("41 42"));
    EXPECT_EQ(read("QUJD", input_format::base64), hex("41 42 43"));
    EXPECT_EQ(read("/+4=", input_format::base64), hex("FF EE"));
    EXPECT_EQ(read("+/+//g==", input_format::base64), hex("FB FF BF FE"));
    EXPECT_EQ(read(kAttrlistBase64, input_format::base64), hex(kAttrlistHex));
    // The same without its '='.
    EXPECT_EQ(read(kAttrlistBase64.substr(0, kAttrlistBase64.size() - 1), input_format::base64), hex(kAttrlistHex));
}

TEST(InputFormat, base64_url_safe_alphabet) {
    EXPECT_EQ(read("-_-__g", input_format::base64), hex("FB FF BF FE"));
    EXPECT_EQ(read("-_-__g==", input_format::base64), hex("FB FF BF FE"));
    std::string url = kAttrlistBase64;
    for (char& c : url) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    ASSERT_NE(url, kAttrlistBase64);
    EXPECT_EQ(read(url, input_format::base64), hex(kAttrlistHex));
    EXPECT_EQ(read(url, input_format::automatic), hex(kAttrlistHex));
}

TEST(InputFormat, base64_wrapped_at_64_and_76_columns) {
    for (const std::string& text : {kAttrlistBase64At64, kAttrlistBase64At76, crlf(kAttrlistBase64At64), crlf(kAttrlistBase64At76)}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read(text, input_format::base64), hex(kAttrlistHex));
        EXPECT_EQ(recognised(text), input_format::base64);
        EXPECT_EQ(read(text, input_format::automatic), hex(kAttrlistHex));
    }
    // Indented as in a log, with blank lines and trailing blanks.
    const std::string indented =
        "\n    BAKs3DBQME4wIgwKZGVwYXJ0bWVudDAUMBICAQEMC2VuZ2luZWVyaW5nBAAwKAwF  \n\n"
        "\tYmFkZ2UwHzANAgEHDARibHVlBAIKCzAOAgH/DAdleHBpcmVkBAA=\t\r\n";
    EXPECT_EQ(read(indented, input_format::automatic), hex(kAttrlistHex));
    EXPECT_EQ(read(indented, input_format::base64), hex(kAttrlistHex));
}

TEST(InputFormat, base64_forced_accepts_spaces_inside_a_line) {
    EXPECT_EQ(read("QU JD\tQUJD", input_format::base64), hex("41 42 43 41 42 43"));
    EXPECT_EQ(read("Q Q = =", input_format::base64), hex("41"));
}

TEST(InputFormat, base64_errors_name_the_line_and_column) {
    expect_errors(input_format::base64, {
        {"BAKs3D*J", "base64: line 1, column 7: '*' is not a base64 character"},
        {"QUJD\nQUJD\n  QU*D", "base64: line 3, column 5: '*' is not a base64 character"},
        {"QUJD\nQ.JD", "base64: line 2, column 2: '.' is not a base64 character"},
        {std::string_view("QU\0D", 4), "base64: line 1, column 3: \\x00 is not a base64 character"},
        {"QUJ\xC3\xA9", "base64: line 1, column 4: \\xC3 is not a base64 character"},
        {"QUJD\fQUJD", "base64: line 1, column 5: \\x0C is not a base64 character"},
    });
}

TEST(InputFormat, base64_padding_errors) {
    expect_errors(input_format::base64, {
        {"=QUJ", "base64: line 1, column 1: misplaced '=' (padding follows 2 or 3 characters of a group of four)"},
        {"Q===", "base64: line 1, column 2: misplaced '=' (padding follows 2 or 3 characters of a group of four)"},
        {"QUJD=", "base64: line 1, column 5: misplaced '=' (padding follows 2 or 3 characters of a group of four)"},
        {"QQ===", "base64: line 1, column 5: too much '=' padding"},
        {"QUI==", "base64: line 1, column 5: too much '=' padding"},
        {"QQ=", "base64: line 1, column 3: incomplete '=' padding (the last group needs 2)"},
        {"QQ=\n", "base64: line 1, column 3: incomplete '=' padding (the last group needs 2)"},
        {"QQ==QUJD", "base64: line 1, column 5: 'Q' after the '=' padding"},
        {"QUI=\nQUJD", "base64: line 2, column 1: 'Q' after the '=' padding"},
    });
}

TEST(InputFormat, base64_cut_off_or_altered_text_is_refused) {
    const std::string cut = kAttrlistBase64.substr(0, 101);  // the attrlist message cut after 100 of its 116 characters
    expect_errors(input_format::base64, {
        {"QUJDQ", "base64: line 1, column 5: the last group of four has a single character, not a whole octet (cut off?)"},
        {"QUJD\nQ\n\n", "base64: line 2, column 1: the last group of four has a single character, not a whole octet (cut off?)"},
        // 'R' and 'J' carry bits past the last octet that an encoder leaves zero.
        {"QR==", "base64: line 1, column 2: 'R' leaves nonzero bits after the last octet (cut off or altered?)"},
        {"QR", "base64: line 1, column 2: 'R' leaves nonzero bits after the last octet (cut off or altered?)"},
        {"QUJ", "base64: line 1, column 3: 'J' leaves nonzero bits after the last octet (cut off or altered?)"},
        {cut, "base64: line 1, column 101: the last group of four has a single character, not a whole octet (cut off?)"},
    });
}

TEST(InputFormat, base64_alphabets_do_not_mix) {
    expect_errors(input_format::base64, {
        {"+/-_", "base64: line 1, column 3: '-' of the URL-safe alphabet mixed with '+' or '/' of the standard one (line 1, column 1)"},
        {"QUJD\n-_QQ\nQU/D",
         "base64: line 3, column 3: '/' of the standard alphabet mixed with '-' or '_' of the URL-safe one (line 2, column 1)"},
    });
}

TEST(InputFormat, base64_without_octets_is_an_error) {
    expect_errors(input_format::base64, {{"", "base64: no octets"}, {" \r\n\t\n", "base64: no octets"}});
}

// ---- PEM ----

TEST(InputFormat, pem_after_explanatory_text_with_crlf_lines) {
    // As `openssl x509 -text` leaves it: a description, then the block.
    const std::string text =
        "Certificate:\n"
        "    Data:\n"
        "        Version: 3 (0x2)\n"
        "        Subject: CN = Z\xC3\xBCrich\n"  // UTF-8 in the description
        "-----BEGIN QBASN MESSAGE-----\n" +
        kAttrlistBase64At64 + "-----END QBASN MESSAGE-----\n";
    for (const std::string& t : {text, crlf(text)}) {
        EXPECT_EQ(read(t, input_format::pem), hex(kAttrlistHex));
        EXPECT_EQ(recognised(t), input_format::pem);
        EXPECT_EQ(read(t, input_format::automatic), hex(kAttrlistHex));
    }
}

TEST(InputFormat, pem_skips_legacy_header_lines) {
    const std::string text =
        "-----BEGIN PRIVACY-ENHANCED MESSAGE-----\n"
        "Proc-Type: 4,MIC-CLEAR\n"
        "Content-Domain: RFC822\n"
        "Comment: a header that goes on\n"
        "  on a second line\n"
        "\n" +
        kAttrlistBase64At76 + "-----END PRIVACY-ENHANCED MESSAGE-----\n";
    EXPECT_EQ(read(text, input_format::pem), hex(kAttrlistHex));
    EXPECT_EQ(read(crlf(text), input_format::automatic), hex(kAttrlistHex));
}

TEST(InputFormat, pem_reads_only_the_first_block) {
    const std::string text = std::string("-----BEGIN A-----\n") + kValueBase64 +
                             "\n-----END A-----\n"
                             "-----BEGIN B-----\nQUJD\n-----END B-----\n"
                             "and this is not base64 *** at all\n";
    EXPECT_EQ(read(text, input_format::pem), hex(kValueHex));
    EXPECT_EQ(read(text, input_format::automatic), hex(kValueHex));
}

TEST(InputFormat, pem_boundaries_may_be_indented_and_the_label_empty) {
    const std::string indented = std::string("  -----BEGIN X-----  \n  ") + kValueBase64 + "\n\t-----END X-----\t\n";
    EXPECT_EQ(read(indented, input_format::automatic), hex(kValueHex));
    const std::string no_label = std::string("-----BEGIN -----\n") + kValueBase64 + "\n-----END -----";
    EXPECT_EQ(read(no_label, input_format::pem), hex(kValueHex));
    // The body's padding is optional as in base64, and a UTF-8 byte order mark is skipped.
    const std::string bom = "\xEF\xBB\xBF-----BEGIN X-----\r\nQQ\r\n-----END X-----\r\n";
    EXPECT_EQ(read(bom, input_format::pem), hex("41"));
    EXPECT_EQ(read(bom, input_format::automatic), hex("41"));
}

TEST(InputFormat, pem_errors) {
    expect_errors(input_format::pem, {
        {kValueBase64, "pem: no '-----BEGIN <label>-----' line"},
        {"", "pem: no '-----BEGIN <label>-----' line"},
        {"text\n-----BEGIN X\nQUJD\n-----END X-----\n", "pem: line 2: the '-----BEGIN' line does not end in '-----'"},
        {"-----BEGIN X----- and more\nQUJD\n-----END X-----\n", "pem: line 1: text after '-----BEGIN X-----' on its line"},
        // The END line missing, of another label, or malformed.
        {"intro\n-----BEGIN X-----\nQUJD\n", "pem: no '-----END X-----' line after '-----BEGIN X-----' (line 2)"},
        {"intro\n-----BEGIN X-----\nQUJD\n-----END Y-----\n",
         "pem: line 4: '-----END Y-----' does not match '-----BEGIN X-----' (line 2)"},
        {"-----BEGIN X-----\nQUJD\n-----END X----\n", "pem: line 3: '-----END X----' does not match '-----BEGIN X-----' (line 1)"},
        {"-----BEGIN X-----\nQUJD\n-----BEGIN Y-----\nQUJD\n-----END Y-----\n",
         "pem: line 3: another '-----BEGIN' line before the '-----END' line of '-----BEGIN X-----' (line 1)"},
        // An empty body.
        {"-----BEGIN X-----\n-----END X-----\n", "pem: no base64 between '-----BEGIN X-----' (line 1) and its '-----END' line"},
        {"-----BEGIN X-----\r\n  \r\n\r\n-----END X-----\r\n",
         "pem: no base64 between '-----BEGIN X-----' (line 1) and its '-----END' line"},
        // Bad base64 inside, by its line in the whole input.
        {"a\nb\n-----BEGIN X-----\nQUJD\nQU*D\n-----END X-----\n", "pem: line 5, column 3: '*' is not a base64 character"},
        {"-----BEGIN X-----\nProc-Type: 4,MIC-CLEAR\n\nQUJD\nQU-D\n-----END X-----\n",
         "pem: line 5, column 3: '-' is not a base64 character"},
        {"-----BEGIN X-----\nQUJDQ\n-----END X-----\n",
         "pem: line 2, column 5: the last group of four has a single character, not a whole octet (cut off?)"},
        {"-----BEGIN X-----\nQQ=\n-----END X-----\n", "pem: line 2, column 3: incomplete '=' padding (the last group needs 2)"},
        // Header lines.
        {"-----BEGIN X-----\nProc-Type: 4,MIC-CLEAR\nQUJD\n-----END X-----\n",
         "pem: line 2: header lines after the '-----BEGIN' line do not end with a blank line"},
        {"-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00FF\n\nQUJD\n"
         "-----END RSA PRIVATE KEY-----\n",
         "pem: line 2: the block is encrypted (Proc-Type: 4,ENCRYPTED); decrypt it first"},
    });
}

TEST(InputFormat, pem_messages_show_odd_labels_on_one_line) {
    // A control octet in the label is shown as \xNN; a long label is cut.
    EXPECT_EQ(error_of(std::string_view("-----BEGIN A\x01" "B-----\nQUJD\n-----END AB-----\n"), input_format::pem),
              "pem: line 3: '-----END AB-----' does not match '-----BEGIN A\\x01B-----' (line 1)");
    const std::string label(100, 'L');
    const std::string message = error_of("-----BEGIN " + label + "-----\nQUJD\n", input_format::pem);
    EXPECT_EQ(message, "pem: no '-----END " + std::string(60, 'L') + "...-----' line after '-----BEGIN " + std::string(60, 'L') +
                           "...-----' (line 1)");
}

// ---- recognising the format ----

TEST(InputFormat, binary_input_is_raw) {
    const bytes message = hex(kValueHex);
    const std::string raw(message.begin(), message.end());
    EXPECT_EQ(recognised(raw), input_format::raw);
    EXPECT_EQ(read(raw, input_format::automatic), message);
    // A message whose UTF8String holds a PEM block is still raw octets.
    const std::string pem_inside = std::string("\x04\x02\xAC\xDC\x0C\x27", 6) + "-----BEGIN X-----\nQUJD\n-----END X-----\n";
    EXPECT_EQ(recognised(pem_inside), input_format::raw);
    EXPECT_EQ(read(pem_inside, input_format::automatic).size(), pem_inside.size());
    // Hex digits with one control octet, DEL, or a malformed UTF-8 sequence.
    EXPECT_EQ(recognised(std::string_view("30 00\0", 6)), input_format::raw);
    EXPECT_EQ(recognised("30 00\x7F"), input_format::raw);
    EXPECT_EQ(recognised("30 00 # \xC3("), input_format::raw);       // lead octet without its continuation
    EXPECT_EQ(recognised("30 00 # \xC0\x80"), input_format::raw);    // overlong form
    EXPECT_EQ(recognised("30 00 # \xED\xA0\x80"), input_format::raw);  // a surrogate
    EXPECT_EQ(recognised("30 00 # \xE2\x82"), input_format::raw);      // cut off at the end
    EXPECT_EQ(read("30 00\x7F", input_format::automatic), hex("33 30 20 30 30 7F"));
}

TEST(InputFormat, text_is_recognised_as_hex_base64_or_pem) {
    EXPECT_EQ(recognised("04 02 AC DC\n30 00\n"), input_format::hex);
    EXPECT_EQ(recognised("# comment: Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80\n30 00\n"), input_format::hex);
    EXPECT_EQ(read("# comment: Z\xC3\xBCrich\n30 00\n", input_format::automatic), hex("30 00"));
    EXPECT_EQ(recognised("\xEF\xBB\xBF" "30 00"), input_format::hex);
    EXPECT_EQ(read("\xEF\xBB\xBF" "30 00", input_format::automatic), hex("30 00"));
    EXPECT_EQ(recognised(kAttrlistBase64), input_format::base64);
    EXPECT_EQ(recognised("-----BEGIN X-----\nQUJD\n-----END X-----\n"), input_format::pem);
}

TEST(InputFormat, hex_wins_over_base64_unless_forced) {
    // "DEADBEEF" is hex and also base64; read as hex unless --in base64.
    EXPECT_EQ(recognised("DEADBEEF"), input_format::hex);
    EXPECT_EQ(read("DEADBEEF", input_format::automatic), hex("DE AD BE EF"));
    EXPECT_EQ(read("DEADBEEF", input_format::hex), hex("DE AD BE EF"));
    EXPECT_EQ(read("DEADBEEF", input_format::base64), hex("0C 40 03 04 41 05"));
    EXPECT_EQ(read("DEADBEEF", input_format::raw), hex("44 45 41 44 42 45 45 46"));
    // PEM text forced as raw stays text.
    EXPECT_EQ(read("-----BEGIN X-----\nQQ==\n-----END X-----\n", input_format::raw).size(), 39u);
}

TEST(InputFormat, hex_digits_with_an_odd_count_are_a_hex_error_not_base64) {
    // As base64, "DEADBEE" is five octets; as hex it lacks a digit.
    EXPECT_EQ(read("DEADBEE", input_format::base64), hex("0C 40 03 04 41"));
    EXPECT_EQ(recognised("DEADBEE"), input_format::hex);
    expect_errors(input_format::automatic, {
        {"DEADBEE", "hex input, line 1, column 7: odd number of hex digits (the last octet has one digit)"},
        {"04 02 AC DC\n30 0", "hex input, line 2, column 4: odd number of hex digits (the last octet has one digit)"},
    });
}

TEST(InputFormat, text_that_is_no_format_is_refused_with_each_reason) {
    // The message names each reader's reason: "the input is text but neither
    // hex, base64 nor PEM (hex: <why>; base64: <why>; PEM: <why>); use --in raw ...".
    const auto neither = [](const char* hex_reason, const char* base64_reason) {
        return std::string("the input is text but neither hex, base64 nor PEM (hex: ") + hex_reason + "; base64: " + base64_reason +
               "; PEM: no '-----BEGIN' line); use --in raw to read it as octets";
    };
    expect_errors(input_format::automatic, {
        {"hello world\n", neither("line 1, column 1: 'h' is not a hex digit", "line 1, column 6: space inside a line")},
        // A hex listing with a typo is not taken for base64 (as base64 it would be nine octets).
        {"04 02 AC DC 3O 00", neither("line 1, column 14: 'O' is not a hex digit", "line 1, column 3: space inside a line")},
        {"QUJD*QUJD", neither("line 1, column 1: 'Q' is not a hex digit", "line 1, column 5: '*' is not a base64 character")},
        {"# a comment\nQUJDQ\n", neither("line 2, column 1: 'Q' is not a hex digit", "line 1, column 1: '#' is not a base64 character")},
        {"Z\xC3\xBCrich", neither("line 1, column 1: 'Z' is not a hex digit", "line 1, column 2: \\xC3 is not a base64 character")},
        // Base64 with spaces inside its lines is read only when named.
        {"QUJD QUJD", neither("line 1, column 1: 'Q' is not a hex digit", "line 1, column 5: space inside a line")},
    });
    EXPECT_EQ(read("04 02 AC DC 3O 00", input_format::base64).size(), 9u);
    EXPECT_EQ(read("QUJD QUJD", input_format::base64), hex("41 42 43 41 42 43"));
    EXPECT_EQ(read("QUJD QUJD", input_format::raw).size(), 9u);
}

TEST(InputFormat, a_pem_block_with_errors_is_reported_as_pem) {
    expect_errors(input_format::automatic, {
        {"-----BEGIN X-----\nQUJD\n", "pem: no '-----END X-----' line after '-----BEGIN X-----' (line 1)"},
        {"-----BEGIN X-----\nQUJD\n-----END Y-----\n", "pem: line 3: '-----END Y-----' does not match '-----BEGIN X-----' (line 1)"},
    });
}

TEST(InputFormat, empty_input_is_left_to_the_caller) {
    EXPECT_EQ(recognised(""), input_format::raw);
    EXPECT_TRUE(read("", input_format::automatic).empty());
    EXPECT_TRUE(read("", input_format::hex).empty());
    // White space and comments only: hex text of no octets.
    EXPECT_EQ(recognised(" \n\t\r\n"), input_format::hex);
    EXPECT_TRUE(read(" \n\t\r\n", input_format::automatic).empty());
    EXPECT_TRUE(read("# nothing\n", input_format::automatic).empty());
}

}  // namespace
