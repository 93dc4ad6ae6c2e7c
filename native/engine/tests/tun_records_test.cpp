/*
 * Checks the fixed-size records exchanged with the TUN service: their byte layout, the rules a
 * request or reply must pass, and the building of a request from a connection profile. Two
 * hand-written layout tables give the expected offsets, and the request table also drives a second
 * version of the request rule. Tests of single rules start from a good record and change one
 * thing. The mutation tests at the end spoil encoded bytes at random, decode them and compare the
 * library's verdict with that of the second version, which reads the raw bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "native/engine/tun_reply.h"
#include "native/engine/tun_request.h"
#include "native/engine/tun_request_builder.h"

namespace ferrowyn {
namespace {

// One row per field, in wire order, with offset and size in bytes. The order matters: tests take
// the first four rows as numbers and the request rows after them as texts. The name is more than a
// label, as ReferenceValidate picks the fields that may be empty by it.
struct FieldLayout {
  const char* name;
  size_t offset;
  size_t size;
};

// The wire layout both ends must agree on, written out independently of the encoder.
const std::vector<FieldLayout> kRequestLayout = {
    {"magic", 0, 4},       {"command", 4, 4},        {"port", 8, 4},    {"global_routing", 12, 4},
    {"address", 16, 256},  {"uuid", 272, 64},        {"sni", 336, 256}, {"public_key", 592, 128},
    {"short_id", 720, 64}, {"fingerprint", 784, 32}, {"flow", 816, 64},
};

// Four numbers fill bytes 0 to 15 and the message the 256 after them, up to 272.
// ReferenceReplyCheck uses these offsets as plain numbers, so a change here must be made there
// too.
const std::vector<FieldLayout> kReplyLayout = {
    {"magic", 0, 4}, {"error", 4, 4}, {"state", 8, 4}, {"port", 12, 4}, {"message", 16, 256},
};

// Puts the number together by shifts, so the result does not depend on the byte order of the
// machine: 01 00 57 46 gives 0x46570001. Each byte is widened before its shift, because a shift by
// 24 could otherwise overflow a signed int. The caller must make sure that four bytes exist at the
// offset.
uint32_t U32At(const uint8_t* bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
         uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// Overwrites the field to its last byte. With any value but zero this leaves no NUL, which is how
// the cases without a terminator are made.
template <size_t N>
void Fill(std::array<uint8_t, N>& field, uint8_t byte) {
  field.fill(byte);
}

// Clears the field first, so that nothing of a longer earlier text stays behind the new one. A
// text of N bytes or more is cut at N and then has no NUL; an empty text leaves the field all
// zero.
template <size_t N>
void SetText(std::array<uint8_t, N>& field, const std::string& text) {
  field.fill(0);
  for (size_t i = 0; i < text.size() && i < N; ++i) field[i] = static_cast<uint8_t>(text[i]);
}

// Reads up to the first NUL, or to the end of the field if there is none. It cannot see bytes
// after the NUL, so tests that care about those look at the field itself.
template <size_t N>
std::string Text(const std::array<uint8_t, N>& field) {
  std::string text;
  for (uint8_t byte : field) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// Each field must begin where the one before it ended, which rules out gaps and overlaps. The last
// request field ends at 816 + 64 = 880 and the message at 16 + 256 = 272. The totals are compared
// with plain numbers as well, so that a table and a constant changed together still fail.
TEST(TunRecords, LayoutTablesCoverTheRecordsWithoutGaps) {
  size_t end = 0;
  for (const auto& field : kRequestLayout) {
    EXPECT_EQ(field.offset, end) << field.name;
    end = field.offset + field.size;
  }
  EXPECT_EQ(end, kTunRequestSize);
  EXPECT_EQ(kTunRequestSize, 880u);
  end = 0;
  for (const auto& field : kReplyLayout) {
    EXPECT_EQ(field.offset, end) << field.name;
    end = field.offset + field.size;
  }
  EXPECT_EQ(end, kTunReplySize);
  EXPECT_EQ(kTunReplySize, 272u);
}

TEST(TunRecords, RequestFieldsLandAtTheirOffsetsLittleEndian) {
  TunRequest request;
  // The bytes of these numbers all differ, so a swapped byte or a swapped field shows up.
  request.magic = 0x11223344;
  request.command = 0x55667788;
  request.port = 0x99aabbcc;
  request.global_routing = 0xddeeff01;
  Fill(request.address, 'a');
  Fill(request.uuid, 'u');
  Fill(request.sni, 's');
  Fill(request.public_key, 'k');
  Fill(request.short_id, 'i');
  Fill(request.fingerprint, 'f');
  Fill(request.flow, 'w');
  const TunRequestBytes bytes = EncodeTunRequest(request);

  const std::vector<uint32_t> numbers = {0x11223344, 0x55667788, 0x99aabbcc, 0xddeeff01};
  // One letter for each text field in table order: row 4, the address, takes 'a' and row 10, the
  // flow, takes 'w'.
  const std::string text_bytes = "auskifw";
  for (size_t i = 0; i < kRequestLayout.size(); ++i) {
    const auto& field = kRequestLayout[i];
    if (i < 4) {
      EXPECT_EQ(U32At(bytes.data(), field.offset), numbers[i]) << field.name;
      // For the first number, 0x11223344, the byte at offset 0 must be 0x44.
      EXPECT_EQ(bytes[field.offset], numbers[i] & 0xff) << field.name << ": low byte first";
    } else {
      for (size_t b = 0; b < field.size; ++b) {
        ASSERT_EQ(bytes[field.offset + b], text_bytes[i - 4]) << field.name << " byte " << b;
      }
    }
  }
  // The command and routing values used here would fail ValidateTunRequest, so this also shows
  // that decoding keeps such numbers and leaves judging them to the validator.
  EXPECT_EQ(DecodeTunRequest(bytes), request);
}

TEST(TunRecords, ReplyFieldsLandAtTheirOffsetsLittleEndian) {
  TunReply reply;
  reply.magic = 0x01020304;
  reply.error = 0x05060708;
  reply.state = 0x090a0b0c;
  reply.port = 0x0d0e0f10;
  reply.message.fill('m');
  const TunReplyBytes bytes = EncodeTunReply(reply);
  const std::vector<uint32_t> numbers = {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(U32At(bytes.data(), kReplyLayout[i].offset), numbers[i]) << kReplyLayout[i].name;
  }
  EXPECT_EQ(bytes[0], 0x04);
  // The message has no NUL at all here, and still all 256 bytes must be carried over.
  for (size_t b = 16; b < 272; ++b) ASSERT_EQ(bytes[b], 'm') << b;
  EXPECT_EQ(DecodeTunReply(bytes), reply);
}

TEST(TunRecords, StatusAndDisconnectRecordsAreTheEmptyRequest) {
  TunRequestBytes expected{};
  // The magic 0x46570001 and command 3, both low byte first. The remaining 872 bytes are zero, and
  // a default TunRequest is already the status request.
  const uint8_t status_head[] = {0x01, 0x00, 0x57, 0x46, 0x03, 0x00, 0x00, 0x00};
  std::copy(std::begin(status_head), std::end(status_head), expected.begin());
  EXPECT_EQ(EncodeTunRequest(TunRequest()), expected);
  EXPECT_EQ(EncodeTunRequest(MakeTunRequest(TunCommand::kStatus)), expected);
  // Offset 4 is the low byte of the command. Going from 3 to 2 there is the whole difference
  // between the two records.
  expected[4] = 0x02;
  EXPECT_EQ(EncodeTunRequest(MakeTunRequest(TunCommand::kDisconnect)), expected);
}

TEST(TunRecords, FailureReplyBytes) {
  TunReplyBytes expected{};
  // 1460 is 0x05b4 and so appears as b4 05 00 00, followed by state 3. The port and the message
  // stay zero.
  const uint8_t head[] = {0x01, 0x00, 0x57, 0x46, 0xb4, 0x05, 0x00, 0x00, 0x03, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), expected.begin());
  EXPECT_EQ(EncodeTunReply(FailureTunReply(1460)), expected);
}

TEST(TunRecords, OnlyExactLengthsDecode) {
  const TunRequestBytes request = EncodeTunRequest(TunRequest());
  // Stops one short of the full 880 bytes, the only length that decodes. Length 0 is covered too.
  for (size_t length = 0; length < request.size(); ++length) {
    EXPECT_FALSE(DecodeTunRequest(std::span(request.data(), length))) << length;
  }
  std::vector<uint8_t> longer(request.begin(), request.end());
  // One byte too many must be refused as well, not ignored, even when it is zero.
  longer.push_back(0);
  EXPECT_FALSE(DecodeTunRequest(longer));

  const TunReplyBytes reply = EncodeTunReply(TunReply());
  for (size_t length = 0; length < reply.size(); ++length) {
    EXPECT_FALSE(DecodeTunReply(std::span(reply.data(), length))) << length;
  }
  std::vector<uint8_t> longer_reply(reply.begin(), reply.end());
  longer_reply.push_back(0);
  EXPECT_FALSE(DecodeTunReply(longer_reply));
}

// A connect request that passes the rules. Tests change one thing in a copy, so a refusal can be
// put down to that change; the text fields are all filled, including the two that may be empty.
TunRequest ValidConnect() {
  TunRequest request = MakeTunRequest(TunCommand::kConnect);
  request.port = 443;
  SetText(request.address, "vpn.example.net");
  SetText(request.uuid, "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c");
  SetText(request.sni, "www.example.com");
  SetText(request.public_key, "PuBkEy");
  SetText(request.short_id, "ab12");
  SetText(request.fingerprint, "chrome");
  SetText(request.flow, "xtls-rprx-vision");
  return request;
}

struct RequestCase {
  const char* name;
  // Applied to a fresh ValidConnect, so a row describes only how it differs from a good request.
  void (*mutate)(TunRequest&);
  bool valid;
};

// The rows go to both sides of each limit: ports 0, 1, 65535 and 65536, routing 1 and 2, and bytes
// 0x1f and 0x7f. Control bytes below 0x20 are refused, while 0x7f and the bytes above it pass.
TEST(TunRecords, ValidateTunRequestRules) {
  const std::vector<RequestCase> cases = {
      {"valid connect", [](TunRequest&) {}, true},
      {"wrong magic", [](TunRequest& r) { r.magic = 0x46570002; }, false},
      {"byte-swapped magic", [](TunRequest& r) { r.magic = 0x01005746; }, false},
      {"command 0", [](TunRequest& r) { r.command = 0; }, false},
      {"command 4", [](TunRequest& r) { r.command = 4; }, false},
      {"command 0xffffffff", [](TunRequest& r) { r.command = 0xffffffff; }, false},
      {"port 0", [](TunRequest& r) { r.port = 0; }, false},
      {"port 1", [](TunRequest& r) { r.port = 1; }, true},
      {"port 65535", [](TunRequest& r) { r.port = 65535; }, true},
      {"port 65536", [](TunRequest& r) { r.port = 65536; }, false},
      {"global routing 1", [](TunRequest& r) { r.global_routing = 1; }, true},
      {"global routing 2", [](TunRequest& r) { r.global_routing = 2; }, false},
      {"address without NUL", [](TunRequest& r) { Fill(r.address, 'a'); }, false},
      {"uuid without NUL", [](TunRequest& r) { Fill(r.uuid, 'a'); }, false},
      {"sni without NUL", [](TunRequest& r) { Fill(r.sni, 'a'); }, false},
      {"public_key without NUL", [](TunRequest& r) { Fill(r.public_key, 'a'); }, false},
      {"short_id without NUL", [](TunRequest& r) { Fill(r.short_id, 'a'); }, false},
      {"fingerprint without NUL", [](TunRequest& r) { Fill(r.fingerprint, 'a'); }, false},
      {"flow without NUL", [](TunRequest& r) { Fill(r.flow, 'a'); }, false},
      {"empty address", [](TunRequest& r) { SetText(r.address, ""); }, false},
      {"empty uuid", [](TunRequest& r) { SetText(r.uuid, ""); }, false},
      {"empty sni", [](TunRequest& r) { SetText(r.sni, ""); }, false},
      {"empty public_key", [](TunRequest& r) { SetText(r.public_key, ""); }, false},
      {"empty fingerprint", [](TunRequest& r) { SetText(r.fingerprint, ""); }, false},
      {"empty short_id", [](TunRequest& r) { SetText(r.short_id, ""); }, true},
      {"empty flow", [](TunRequest& r) { SetText(r.flow, ""); }, true},
      {"tab in address", [](TunRequest& r) { SetText(r.address, "vpn\texample"); }, false},
      {"0x1f in flow", [](TunRequest& r) { SetText(r.flow, "x\x1f"); }, false},
      {"newline in sni", [](TunRequest& r) { SetText(r.sni, "a\nb"); }, false},
      {"0x7f passes", [](TunRequest& r) { SetText(r.uuid, "u\x7f"); }, true},
      {"UTF-8 passes", [](TunRequest& r) { SetText(r.address, "\xe6\xbe\x9c\xe5\xb8\x86.cn"); },
       true},
      {"0xff passes", [](TunRequest& r) { SetText(r.sni, "\xff\x80"); }, true},
      {"garbage after the NUL passes",
       [](TunRequest& r) {
         // The text is "a" with its NUL at index 1. A control byte at 2 and a non-zero last byte
         // lie behind it and must not count.
         SetText(r.address, "a");
         r.address[2] = 0x01;
         r.address[255] = 0xff;
       },
       true},
      {"NUL as the last byte of the field",
       [](TunRequest& r) {
         // The field has 32 bytes, so 31 characters and the NUL at index 31 are the longest text
         // that still passes.
         Fill(r.fingerprint, 'f');
         r.fingerprint[31] = 0;
       },
       true},
      {"status ignores the rest",
       [](TunRequest& r) {
         // Command 3 is status. The zero port, the routing value 9 and an address of control bytes
         // without a NUL would each refuse a connect.
         r.command = 3;
         r.port = 0;
         r.global_routing = 9;
         Fill(r.address, 0x01);
       },
       true},
      {"disconnect ignores the rest",
       [](TunRequest& r) {
         r.command = 2;
         Fill(r.flow, 0xff);
         SetText(r.uuid, "");
       },
       true},
      {"disconnect with a wrong magic",
       [](TunRequest& r) {
         // The magic counts for the short commands too; only the fields after the command are
         // ignored for them.
         r.command = 2;
         r.magic = 0;
       },
       false},
  };
  for (const auto& c : cases) {
    TunRequest request = ValidConnect();
    c.mutate(request);
    EXPECT_EQ(ValidateTunRequest(request), c.valid) << c.name;
  }
}

// Applied to a default TunReply, which is idle and passes, so a row need only set what it is
// about.
struct ReplyCase {
  const char* name;
  void (*mutate)(TunReply&);
  bool passes;
};

// The port is judged in state 2 alone, hence the same kind of port passing in one row and failing
// in another. The error number is never a reason to refuse a reply.
TEST(TunRecords, ReplyChecks) {
  const std::vector<ReplyCase> cases = {
      {"idle reply", [](TunReply&) {}, true},
      {"connected with port",
       [](TunReply& r) {
         r.state = 2;
         r.port = 7890;
       },
       true},
      {"connected with port 65535",
       [](TunReply& r) {
         r.state = 2;
         r.port = 65535;
       },
       true},
      {"connected with port 0",
       [](TunReply& r) {
         r.state = 2;
         r.port = 0;
       },
       false},
      {"connected with port 65536",
       [](TunReply& r) {
         r.state = 2;
         r.port = 65536;
       },
       false},
      {"idle with any port", [](TunReply& r) { r.port = 0xffffffff; }, true},
      {"state 3", [](TunReply& r) { r.state = 3; }, true},
      {"state 4", [](TunReply& r) { r.state = 4; }, false},
      {"state 0xffffffff", [](TunReply& r) { r.state = 0xffffffff; }, false},
      {"wrong magic", [](TunReply& r) { r.magic = 0x46570000; }, false},
      {"message without NUL", [](TunReply& r) { r.message.fill('x'); }, false},
      {"message NUL in the last byte",
       [](TunReply& r) {
         // With 255 characters before it, a NUL in the last place is still enough.
         r.message.fill('x');
         r.message[255] = 0;
       },
       true},
      {"any error number", [](TunReply& r) { r.error = 0xdeadbeef; }, true},
  };
  for (const auto& c : cases) {
    TunReply reply;
    c.mutate(reply);
    EXPECT_EQ(TunReplyPassesChecks(reply), c.passes) << c.name;
  }
}

TEST(TunRecords, ReplyMessageStopsAtTheNul) {
  TunReply reply;
  SetText(reply.message, "TUN is owned by another client session.");
  // The text is 39 characters long, so this byte lies behind its NUL and must not show up in the
  // result.
  reply.message[60] = 'z';
  EXPECT_EQ(TunReplyMessage(reply), "TUN is owned by another client session.");
  reply.message.fill('y');
  // Without a NUL the text ends with the field, after 256 bytes, and nothing beyond the array is
  // read.
  EXPECT_EQ(TunReplyMessage(reply).size(), 256u);
}

// A profile from which a request can be built. The builder tests change one member and expect the
// result to follow from that change.
ConnectionProfile TcpProfile() {
  ConnectionProfile p;
  p.address = "vpn.example.net";
  p.port = 8443;
  p.uuid = "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c";
  p.network = "tcp";
  p.sni = "www.example.com";
  p.public_key = "PuBkEy";
  p.short_id = "ab12";
  p.fingerprint = "chrome";
  p.flow = "xtls-rprx-vision";
  p.routing_mode = vpn_channel::RoutingMode::kGlobal;
  p.capture_mode = vpn_channel::CaptureMode::kTun;
  return p;
}

TEST(TunRequestBuilder, FillsEveryFieldWithZeroesAfterTheText) {
  TunRequest request;
  Fill(request.address, 0xee);  // leftovers of an earlier use must not survive
  ASSERT_TRUE(BuildTunRequest(TcpProfile(), request));
  EXPECT_EQ(request.magic, kTunMagic);
  EXPECT_EQ(request.command, 1u);
  EXPECT_EQ(request.port, 8443u);
  EXPECT_EQ(request.global_routing, 1u);
  EXPECT_EQ(Text(request.address), "vpn.example.net");
  EXPECT_EQ(Text(request.uuid), "5a2f7c1e-0b9d-4e8a-9c3f-1d2e3f4a5b6c");
  EXPECT_EQ(Text(request.sni), "www.example.com");
  EXPECT_EQ(Text(request.public_key), "PuBkEy");
  EXPECT_EQ(Text(request.short_id), "ab12");
  EXPECT_EQ(Text(request.fingerprint), "chrome");
  EXPECT_EQ(Text(request.flow), "xtls-rprx-vision");
  // Text stops at the NUL and would not notice the 0xee bytes put in above, so the rest of the
  // field, from index 15 on, is checked byte by byte.
  for (size_t i = std::string("vpn.example.net").size(); i < request.address.size(); ++i) {
    ASSERT_EQ(request.address[i], 0) << i;
  }
}

TEST(TunRequestBuilder, RoutingIsGlobalOnlyForGlobal) {
  for (const auto& [mode, flag] : {std::pair{vpn_channel::RoutingMode::kSmart, 0u},
                                   std::pair{vpn_channel::RoutingMode::kGlobal, 1u}}) {
    ConnectionProfile profile = TcpProfile();
    profile.routing_mode = mode;
    TunRequest request;
    ASSERT_TRUE(BuildTunRequest(profile, request));
    EXPECT_EQ(request.global_routing, flag);
  }
}

// The comparison is exact: another case, a trailing space or an empty name is refused, not mended.
TEST(TunRequestBuilder, NetworkMustBeTcp) {
  for (const char* network : {"ws", "TCP", "", "tcp "}) {
    ConnectionProfile profile = TcpProfile();
    profile.network = network;
    TunRequest request;
    EXPECT_FALSE(BuildTunRequest(profile, request)) << network;
  }
}

struct LengthCase {
  const char* field;
  // A pointer to member lets one loop set a different text of the profile for each row.
  std::string ConnectionProfile::*member;
  size_t fits;  // the longest text that fits
};

// Each limit is the field size less one byte for the NUL, such as 255 for the address with its 256
// bytes. One character more makes the build fail; the text is not cut to fit.
TEST(TunRequestBuilder, TextLengthLimits) {
  const std::vector<LengthCase> cases = {
      {"address", &ConnectionProfile::address, 255},
      {"uuid", &ConnectionProfile::uuid, 63},
      {"sni", &ConnectionProfile::sni, 255},
      {"public_key", &ConnectionProfile::public_key, 127},
      {"short_id", &ConnectionProfile::short_id, 63},
      {"fingerprint", &ConnectionProfile::fingerprint, 31},
      {"flow", &ConnectionProfile::flow, 63},
  };
  for (const auto& c : cases) {
    ConnectionProfile profile = TcpProfile();
    TunRequest request;
    profile.*c.member = std::string(c.fits, 'x');
    EXPECT_TRUE(BuildTunRequest(profile, request)) << c.field << " of " << c.fits;
    profile.*c.member = std::string(c.fits + 1, 'x');
    EXPECT_FALSE(BuildTunRequest(profile, request)) << c.field << " of " << c.fits + 1;
  }
}

TEST(TunRequestBuilder, ContentRules) {
  struct Case {
    const char* name;
    // Null marks the row that changes the port instead of a text; its value is then not used.
    std::string ConnectionProfile::*member;
    std::string value;
    bool built;
  };
  const std::vector<Case> cases = {
      {"empty fingerprint", &ConnectionProfile::fingerprint, "", false},
      {"empty short_id", &ConnectionProfile::short_id, "", true},
      {"empty flow", &ConnectionProfile::flow, "", true},
      {"tab in sni", &ConnectionProfile::sni, "www.\texample.com", false},
      {"control byte in flow", &ConnectionProfile::flow, "x\x01", false},
      {"UTF-8 address", &ConnectionProfile::address, "\xe6\xbe\x9c\xe5\xb8\x86.example", true},
      {"port outside the range", nullptr, "", false},
  };
  for (const auto& c : cases) {
    ConnectionProfile profile = TcpProfile();
    if (c.member) {
      profile.*c.member = c.value;
    } else {
      // Above 65535, the highest port the request rule lets through.
      profile.port = 70000;
    }
    TunRequest request;
    EXPECT_EQ(BuildTunRequest(profile, request), c.built) << c.name;
  }
}

TEST(TunRequestBuilder, TextWithANulIsCutThere) {
  ConnectionProfile profile = TcpProfile();
  // The length must be given, or the string would end at the NUL inside the literal: 3 + 1 + 4 = 8
  // characters.
  profile.address = std::string("vpn\0evil", 8);
  TunRequest request;
  ASSERT_TRUE(BuildTunRequest(profile, request));
  EXPECT_EQ(Text(request.address), "vpn");
  // The NUL comes first, so nothing is left of the address, and an empty address is refused.
  profile.address = std::string("\0vpn", 4);  // seen as empty
  EXPECT_FALSE(BuildTunRequest(profile, request));
}

// A second reading of the request rule, straight from the wire bytes, to check the validator
// against on mutated records.
bool ReferenceValidate(const TunRequestBytes& b) {
  if (U32At(b.data(), 0) != 0x46570001) return false;
  const uint32_t command = U32At(b.data(), 4);
  // Status and disconnect are settled here, after the magic and before any other field is looked
  // at.
  if (command == 2 || command == 3) return true;
  if (command != 1) return false;
  const uint32_t port = U32At(b.data(), 8);
  if (port == 0 || port > 65535 || U32At(b.data(), 12) > 1) return false;
  // Rows 0 to 3 are the numbers checked above; the texts begin at row 4.
  for (size_t i = 4; i < kRequestLayout.size(); ++i) {
    const auto& field = kRequestLayout[i];
    // At least one side has to be a std::string, since comparing two char pointers would compare
    // addresses and not the names.
    const bool may_be_empty =
        std::string(field.name) == "short_id" || field.name == std::string("flow");
    size_t length = 0;
    // Stops at the first NUL or at the end of the field. A control byte is refused only on the way
    // there, so anything behind the NUL is left alone.
    while (length < field.size && b[field.offset + length] != 0) {
      if (b[field.offset + length] < 0x20) return false;
      ++length;
    }
    // Reaching the full size means that no NUL was found. This has to stay apart from the empty
    // case below, where the NUL is the first byte.
    if (length == field.size) return false;
    if (length == 0 && !may_be_empty) return false;
  }
  return true;
}

// The reply rule read from the wire bytes: the magic, a state up to 3, a port from 1 to 65535 if
// the state is 2, and a NUL somewhere in the message. Unlike the request texts, the message may
// contain control bytes.
bool ReferenceReplyCheck(const TunReplyBytes& b) {
  if (U32At(b.data(), 0) != 0x46570001) return false;
  const uint32_t state = U32At(b.data(), 8);
  const uint32_t port = U32At(b.data(), 12);
  if (state > 3 || (state == 2 && (port == 0 || port > 65535))) return false;
  for (size_t i = 16; i < 272; ++i) {
    if (b[i] == 0) return true;
  }
  return false;
}

// Mutates a few bytes, preferring the numbers and the bytes around text ends where the rules
// sit, so that both outcomes occur often.
template <size_t N>
void Mutate(std::array<uint8_t, N>& bytes, std::mt19937& random) {
  // One to six changes per record. They may hit the same byte, so fewer bytes can end up
  // different.
  std::uniform_int_distribution<int> count(1, 6);
  std::uniform_int_distribution<size_t> anywhere(0, N - 1);
  // Bytes 0 to 15 hold the four numbers in both records, which is why one function can serve
  // requests and replies.
  std::uniform_int_distribution<size_t> head(0, 15);
  std::uniform_int_distribution<int> byte(0, 255);
  // Kinds 4 and 5 both go to the default branch, so about a third of the changes are arbitrary
  // bytes in arbitrary places.
  std::uniform_int_distribution<int> kind(0, 5);
  const int n = count(random);
  for (int i = 0; i < n; ++i) {
    switch (kind(random)) {
      case 0:
        bytes[head(random)] = static_cast<uint8_t>(byte(random));
        break;
      case 1:
        bytes[anywhere(random)] = 0;
        break;
      case 2:
        // The mask leaves 0 to 31: a control byte, or now and then another NUL.
        bytes[anywhere(random)] = static_cast<uint8_t>(byte(random) & 0x1f);
        break;
      case 3:
        // Rounding down to a multiple of four finds the low byte of a number: 13 becomes 12, the
        // routing flag. Flipping its lowest bit turns command 1 into 0, and routing 0 into 1,
        // which is still valid.
        bytes[head(random) & ~size_t{3}] ^= 0x01;  // a number just off its valid value
        break;
      default:
        bytes[anywhere(random)] = static_cast<uint8_t>(byte(random));
    }
  }
}

TEST(TunRecords, MutatedRequestsAgreeWithTheReferenceRule) {
  // A fixed seed repeats the same mutations in each run with the same standard library, so the
  // index in a failure message leads back to the record.
  std::mt19937 random(20240605);
  // The connect request brings all the rules into play, while for the disconnect request only the
  // magic and the command matter. The loop below takes them in turn.
  const TunRequestBytes seeds[] = {EncodeTunRequest(ValidConnect()),
                                   EncodeTunRequest(MakeTunRequest(TunCommand::kDisconnect))};
  size_t accepted = 0;
  size_t refused = 0;
  for (int i = 0; i < 60000; ++i) {
    TunRequestBytes bytes = seeds[i % 2];
    Mutate(bytes, random);
    const std::optional<TunRequest> request = DecodeTunRequest(bytes);
    ASSERT_TRUE(request);
    // The validator sees the decoded record and the reference the raw bytes. Their verdicts can
    // only be compared if decoding has lost nothing.
    ASSERT_EQ(EncodeTunRequest(*request), bytes) << "decode is not lossless at " << i;
    const bool valid = ValidateTunRequest(*request);
    ASSERT_EQ(valid, ReferenceValidate(bytes)) << "mutation " << i;
    (valid ? accepted : refused)++;
  }
  // Both outcomes must have been exercised for the comparison to mean anything.
  EXPECT_GT(accepted, 1000u);
  EXPECT_GT(refused, 1000u);
}

TEST(TunRecords, MutatedRepliesAgreeWithTheReferenceChecks) {
  std::mt19937 random(7);
  TunReply connected;
  connected.state = 2;
  connected.port = 7890;
  const TunReplyBytes seed = EncodeTunReply(connected);
  size_t passed = 0;
  size_t failed = 0;
  for (int i = 0; i < 60000; ++i) {
    TunReplyBytes bytes = seed;
    Mutate(bytes, random);
    // At most six changed bytes would hardly ever rid a message of its NULs. Overwriting the
    // message in one record of fifty, 1200 in all, brings the rule about a missing NUL into play.
    if (i % 50 == 0) std::fill(bytes.begin() + 16, bytes.end(), uint8_t{'x'});
    const std::optional<TunReply> reply = DecodeTunReply(bytes);
    ASSERT_TRUE(reply);
    ASSERT_EQ(EncodeTunReply(*reply), bytes);
    const bool passes = TunReplyPassesChecks(*reply);
    ASSERT_EQ(passes, ReferenceReplyCheck(bytes)) << "mutation " << i;
    // Asked of refused replies as well: even without a NUL the text must not grow beyond the
    // field.
    ASSERT_LE(TunReplyMessage(*reply).size(), 256u);
    (passes ? passed : failed)++;
  }
  // As for the requests, agreement says little unless both verdicts came up often.
  EXPECT_GT(passed, 1000u);
  EXPECT_GT(failed, 1000u);
}

}  // namespace
}  // namespace ferrowyn
