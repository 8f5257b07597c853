// Command-line front of the payload writer: makes single records and
// assembles patch program files, so that shell scripts can build payloads.
// Usage is in README.md beside this file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tools/payload_writer/payload_writer.h"
#include "tools/shift_jis/shift_jis.h"
#include "tools/same_file/same_file.h"

namespace {

using payload_writer::Bytes;

// Ends the process with status 2, which main also returns for wrong usage, so status 1 is left to
// check-image for a magic found. As it does not return, callers read a value right after the test
// that guards it.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "payload_writer: %s\n", message.c_str());
  std::exit(2);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  // Opening empties an existing file at once, before a byte is written, so the check that the
  // output is none of the inputs has to come earlier.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path);
}

// Before anything is written: the output must be none of the inputs.
void RefuseOutputOverInput(const std::string& out_path, const std::vector<std::string>& input_paths) {
  const std::vector<std::filesystem::path> inputs(input_paths.begin(), input_paths.end());
  if (auto input = same_file::InputAt(out_path, inputs)) {
    Fail(out_path + " is the same file as the input " + input->string() + "; nothing is written");
  }
}

// Command-line texts are UTF-8; the records hold code page 932.
std::string ToCp932(const std::string& utf8) {
  auto cp932 = shift_jis::Utf8ToCp932(utf8);
  if (!cp932) Fail("text has no CP932 form: " + utf8);
  return *cp932;
}

std::uint32_t Number(const std::string& text) {
  // Decimal, or hex after 0x; a leading 0 does not mean octal.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  // The 0x prefix is skipped by hand and the base is passed outright, so 010 reads as 10 and 0x10
  // as 16. A bare 0x is too short to count as hex; it is read as decimal, stops at the x and is
  // refused below.
  unsigned long long value = std::strtoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // The end pointer reaches the terminator when the whole text was used, but also when there is no
  // text, hence the test for empty. Reading into a wider type lets 0x100000000 be refused as too
  // large instead of being cut to 0.
  if (text.empty() || *end != 0 || value > 0xFFFFFFFFull) Fail("not a 32-bit number: " + text);
  return static_cast<std::uint32_t>(value);
}

// Turns hex text into bytes in two passes: the digits are collected first and paired afterwards.
// Empty text gives no bytes, so --literal with an empty value makes one literal command of length
// 0.
Bytes Hex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text) {
    // Separators are dropped before pairing, so they need not fall between bytes: "1 2" gives the
    // single byte 0x12.
    if (c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) Fail("not hex: " + text);
    digits += c;
  }
  if (digits.size() % 2) Fail("odd number of hex digits: " + text);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

payload_writer::TimeStamp Time(const std::string& text) {
  int year, month, day, hour, minute, second;
  // sscanf returns the number of fields it filled, so 6 means the variables above are all set. %d
  // does not insist on a width: 2007-1-5 3:04:05 is read as well.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
    Fail("time is not YYYY-MM-DD HH:MM:SS: " + text);
  return {static_cast<std::uint16_t>(year), static_cast<std::int8_t>(month), static_cast<std::int8_t>(day),
          static_cast<std::int8_t>(hour), static_cast<std::int8_t>(minute), static_cast<std::int8_t>(second)};
}

// What `record` is asked to make: the fields given, the files named and the
// commands given, before the files are read.
struct RecordRequest {
  payload_writer::Record record;
  std::optional<std::string> out_path, old_path, new_path;
  std::optional<std::uint32_t> source_crc, result_crc, old_length, new_length;
  payload_writer::CommandStream explicit_stream;
  bool explicit_commands = false, timestamp_only = false, no_stream = false;
};

void TakeVersion(const std::string& text, payload_writer::Record& record) {
  auto dot = text.find('.');
  if (dot == std::string::npos) Fail("version is MAJOR.MINOR: " + text);
  auto major = Number(text.substr(0, dot)), minor = Number(text.substr(dot + 1));
  if (major > 255 || minor > 255) Fail("version bytes are 0 to 255: " + text);
  record.major = static_cast<std::uint8_t>(major);
  record.minor = static_cast<std::uint8_t>(minor);
}

// The command options: the stream given command by command.
bool TakeCommand(const std::string& option, const std::function<std::string()>& value, RecordRequest& request) {
  if (option == "--literal") {
    request.explicit_stream.Literal(Hex(value()));
  } else if (option == "--copy") {
    std::string v = value();
    auto colon = v.find(':');
    if (colon == std::string::npos) Fail("copy is OFFSET:LENGTH: " + v);
    request.explicit_stream.Copy(Number(v.substr(0, colon)), Number(v.substr(colon + 1)));
  } else if (option == "--raw") {
    request.explicit_stream.Raw(Hex(value()));
  } else {
    return false;
  }
  request.explicit_commands = true;
  return true;
}

RecordRequest ParseRecordRequest(const std::vector<std::string>& args) {
  RecordRequest request;
  payload_writer::Record& record = request.record;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    const std::function<std::string()> value = [&]() -> std::string {
      if (i + 1 >= args.size()) Fail(option + " needs a value");
      return args[++i];
    };
    if (option == "--out") request.out_path = value();
    else if (option == "--target") record.target_name = ToCp932(value());
    else if (option == "--description") record.description = ToCp932(value());
    else if (option == "--folder") record.destination_folder = ToCp932(value());
    else if (option == "--version") TakeVersion(value(), record);
    else if (option == "--flags") {
      auto flags = Number(value());
      if (flags > 255) Fail("flags is one byte");
      record.flags = static_cast<std::uint8_t>(flags);
    } else if (option == "--time") record.time = Time(value());
    else if (option == "--old") request.old_path = value();
    else if (option == "--new") request.new_path = value();
    else if (option == "--source-crc") request.source_crc = Number(value());
    else if (option == "--result-crc") request.result_crc = Number(value());
    else if (option == "--old-length") request.old_length = Number(value());
    else if (option == "--new-length") request.new_length = Number(value());
    else if (option == "--timestamp-only") request.timestamp_only = true;
    else if (option == "--no-stream") request.no_stream = true;
    else if (!TakeCommand(option, value, request)) Fail("unknown option " + option);
  }
  return request;
}

// The stream: none for a record that carries none, else the one asked for,
// or the one made between the old and the new file.
void TakeStream(const RecordRequest& request, const Bytes& old_file, const Bytes& new_file,
                payload_writer::Record& record) {
  bool stream_allowed =
      !request.no_stream && (record.flags & (patch::format::kDeleteFlag | patch::format::kShowDocumentFlag)) == 0;
  if (!stream_allowed) {
    record.stream.clear();
  } else if (request.timestamp_only) {
    record.stream = payload_writer::CommandStream().TimeStampOnly().bytes();
  } else if (request.explicit_commands) {
    record.stream = request.explicit_stream.bytes();
    if (!request.new_path) record.new_length = static_cast<std::uint32_t>(request.explicit_stream.total());
  } else if (request.new_path) {
    record.stream = payload_writer::StreamBetween(old_file, new_file).bytes();
  }
}

int Record(const std::vector<std::string>& args) {
  RecordRequest request = ParseRecordRequest(args);
  payload_writer::Record& record = request.record;
  if (!request.out_path) Fail("record needs --out");
  std::vector<std::string> inputs;
  if (request.old_path) inputs.push_back(*request.old_path);
  if (request.new_path) inputs.push_back(*request.new_path);
  RefuseOutputOverInput(*request.out_path, inputs);

  Bytes old_file = request.old_path ? ReadFile(*request.old_path) : Bytes{};
  Bytes new_file = request.new_path ? ReadFile(*request.new_path) : Bytes{};
  if (request.old_path) {
    record.source_crc = payload_writer::FileCrc(old_file);
    record.old_length = static_cast<std::uint32_t>(old_file.size());
  }
  if (request.new_path) {
    record.result_crc = payload_writer::FileCrc(new_file);
    record.new_length = static_cast<std::uint32_t>(new_file.size());
  }
  TakeStream(request, old_file, new_file, record);
  if (request.source_crc) record.source_crc = *request.source_crc;
  if (request.result_crc) record.result_crc = *request.result_crc;
  if (request.old_length) record.old_length = *request.old_length;
  if (request.new_length) record.new_length = *request.new_length;

  WriteFile(*request.out_path, payload_writer::EncodeRecord(record));
  return 0;
}

// A part of the payload: a record file, read piece by piece as it is
// written, or bytes given in hex.
struct PayloadPart {
  std::optional<std::string> path;
  Bytes bytes;  // the hex bytes
  std::uint64_t size = 0;
};

constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

// Hands the part's bytes to `take`, at most kCopyPiece at a time; false when
// its file cannot be read or no longer holds `size` bytes.
template <typename Take>
bool ReadPart(const PayloadPart& part, std::uint64_t most, Take take) {
  if (!part.path) {
    take(payload_writer::ByteView(part.bytes).first(static_cast<std::size_t>(std::min<std::uint64_t>(most, part.size))));
    return true;
  }
  std::ifstream in(*part.path, std::ios::binary);
  Bytes piece(kCopyPiece);
  for (std::uint64_t left = std::min(most, part.size); left > 0;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
    if (!in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(count))) return false;
    take(payload_writer::ByteView(piece).first(count));
    left -= count;
  }
  // Read whole: the file must end where its size said.
  return most < part.size || in.peek() == std::char_traits<char>::eof();
}

// The first bytes of the payload, up to `count`.
Bytes Opening(const std::vector<PayloadPart>& parts, std::size_t count) {
  Bytes opening;
  for (const PayloadPart& part : parts) {
    if (opening.size() >= count) break;
    if (!ReadPart(part, count - opening.size(), [&](payload_writer::ByteView bytes) {
          opening.insert(opening.end(), bytes.begin(), bytes.end());
        })) {
      Fail("cannot read " + *part.path);
    }
  }
  return opening;
}

// Writes the patch program file piece by piece: the head, then each part of
// the payload as it is read, never the whole payload in memory. A file not
// written whole is removed.
int Assemble(std::vector<std::string> args) {
  std::optional<std::string> image_path, out_path;
  std::vector<std::string> inputs;
  std::vector<PayloadPart> parts;
  std::uint64_t payload_size = 0;
  auto layout = payload_writer::Layout::kPlain;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Fail(args[i] + " needs a value");
      return args[++i];
    };
    PayloadPart part;
    if (args[i] == "--image") image_path = value();
    else if (args[i] == "--out") out_path = value();
    else if (args[i] == "--signable") layout = payload_writer::Layout::kSignable;
    else if (args[i] == "--append") {
      part.bytes = Hex(value());
      part.size = part.bytes.size();
      parts.push_back(std::move(part));
    } else if (args[i].rfind("--", 0) == 0) Fail("unknown option " + args[i]);
    else {
      std::error_code code;
      part.size = std::filesystem::file_size(args[i], code);
      if (code) Fail("cannot read " + args[i]);
      part.path = args[i];
      parts.push_back(std::move(part));
      inputs.push_back(args[i]);
    }
  }
  for (const PayloadPart& part : parts) payload_size += part.size;
  if (!image_path || !out_path) Fail("assemble needs --image and --out");
  inputs.push_back(*image_path);
  RefuseOutputOverInput(*out_path, inputs);
  Bytes head;
  if (payload_writer::AssembleHead(ReadFile(*image_path), payload_size, Opening(parts, 3), head, layout) !=
      payload_writer::AssembleStatus::kAssembled)
    Fail("the image holds the payload magic at or after offset 20000: " + *image_path);
  std::ofstream out(*out_path, std::ios::binary | std::ios::trunc);
  auto write = [&](payload_writer::ByteView bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  auto fail_removing = [&](const std::string& message) {
    out.close();
    std::error_code ignored;
    std::filesystem::remove(*out_path, ignored);
    Fail(message);
  };
  write(head);
  for (const PayloadPart& part : parts) {
    if (!ReadPart(part, part.size, write)) fail_removing("cannot read " + *part.path + " whole, or it changed while it was read");
  }
  if (!out.flush()) fail_removing("cannot write " + *out_path);
  return 0;
}

int Crc(const std::vector<std::string>& paths) {
  for (const auto& path : paths) std::printf("0x%08X %s\n", payload_writer::FileCrc(ReadFile(path)), path.c_str());
  return 0;
}

// Looks at each image instead of stopping at the first find, so one run reports them all; one find
// is enough for status 1. An unreadable file still ends the run at once with status 2.
int CheckImage(const std::vector<std::string>& paths) {
  int status = 0;
  for (const auto& path : paths) {
    if (payload_writer::HoldsMagicFrom(ReadFile(path), payload_writer::kFirstRecordOffset)) {
      std::fprintf(stderr, "payload_writer: %s holds the payload magic at or after offset 20000\n", path.c_str());
      status = 1;
    }
  }
  return status;
}

void Usage() {
  std::fputs(
      "usage: payload_writer record --out FILE [--target NAME] [--description TEXT] [--folder TEXT]\n"
      "                             [--version MAJOR.MINOR] [--flags N] [--time 'YYYY-MM-DD HH:MM:SS']\n"
      "                             [--old FILE] [--new FILE] [--timestamp-only] [--no-stream]\n"
      "                             [--literal HEX] [--copy OFFSET:LENGTH] [--raw HEX]\n"
      "                             [--source-crc N] [--result-crc N] [--old-length N] [--new-length N]\n"
      "       payload_writer assemble --image IMAGE --out FILE [--signable] [RECORD_FILE | --append HEX]...\n"
      "       payload_writer crc FILE...\n"
      "       payload_writer check-image IMAGE...\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "record") return Record(args);
  if (command == "assemble") return Assemble(args);
  if (command == "crc") return Crc(args);
  if (command == "check-image") return CheckImage(args);
  Usage();
  return 2;
}
