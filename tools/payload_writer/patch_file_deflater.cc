#include "tools/payload_writer/patch_file_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "front_end/PatchFilePieces.h"

namespace payload_writer {
namespace {

// The zlib stream, ended however the deflation ends.
class Deflater {
 public:
  Deflater() { started_ = deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK; }
  ~Deflater() {
    if (started_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool started() const { return started_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool started_ = false;
};

bool Write(std::ostream& out, const std::uint8_t* bytes, std::size_t count) {
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  return static_cast<bool>(out);
}

}  // namespace

bool DeflatePatchFileStream(std::istream& in, std::uint64_t size, std::ostream& out, std::string& error) {
  std::vector<std::uint8_t> header(front_end::kDeflatedMarker.begin(), front_end::kDeflatedMarker.end());
  for (int i = 0; i < 8; ++i) header.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  if (!Write(out, header.data(), header.size())) {
    error = "cannot write the deflated file";
    return false;
  }
  Deflater deflater;
  if (!deflater.started()) {
    error = "zlib gets no memory";
    return false;
  }
  z_stream& zs = deflater.stream();
  std::vector<std::uint8_t> piece(front_end::kPatchFilePieceSize), deflated(front_end::kPatchFilePieceSize);
  std::uint64_t left = size;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (zs.avail_in == 0 && left > 0) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
      if (!in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(count))) {
        error = "the file ends " + std::to_string(left - static_cast<std::uint64_t>(in.gcount())) +
                " bytes before its length " + std::to_string(size);
        return false;
      }
      left -= count;
      zs.next_in = piece.data();
      zs.avail_in = static_cast<uInt>(count);
    }
    zs.next_out = deflated.data();
    zs.avail_out = static_cast<uInt>(deflated.size());
    result = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) {
      error = "zlib gets no memory";
      return false;
    }
    if (!Write(out, deflated.data(), deflated.size() - zs.avail_out)) {
      error = "cannot write the deflated file";
      return false;
    }
  }
  if (in.peek() != std::char_traits<char>::eof()) {
    error = "the file runs on past its length " + std::to_string(size);
    return false;
  }
  return true;
}

}  // namespace payload_writer
