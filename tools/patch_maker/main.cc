// patch_maker: makes patch payloads from a record list, and inspects them;
// writes a record list from two version folders.
// Usage in tools/patch_maker/README.md.
#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/patch_maker/disk_folders.h"
#include "tools/patch_maker/expected_version.h"
#include "tools/patch_maker/folder_diff.h"
#include "tools/patch_maker/inspect.h"
#include "tools/patch_maker/new_file_beside.h"
#include "tools/patch_maker/payload_maker.h"
#include "tools/patch_maker/payload_scan.h"
#include "tools/patch_maker/progress_line.h"
#include "tools/patch_maker/read_only_file.h"
#include "tools/patch_maker/whole_file.h"
#include "tools/same_file/same_file.h"

namespace {

// Returned when the command line cannot be run as given; work that was tried and failed, or a
// payload that does not pass inspection, returns 1.
constexpr int kUsageError = 2;

int Usage() {
  std::cerr << "usage:\n"
               "  patch_maker make <record-list> [--root DIR] [--payload FILE] [--program FILE --image FILE] [--jobs N]\n"
               "  patch_maker inspect <file> [--install DIR]... [--windows DIR] [--expect DIR]\n"
               "  patch_maker diff <old-folder> <new-folder> [--main NAME] [--list FILE]\n";
  return kUsageError;
}

// The first `subjects` arguments and options "--name value" among them; an
// option that may be given again has every value in `repeated`.
struct Arguments {
  std::string subject;
  std::vector<std::string> subjects;
  std::map<std::string, std::string> options;
  std::map<std::string, std::vector<std::string>> repeated;
};

std::optional<Arguments> ParseArguments(int argc, char** argv, const std::vector<std::string>& known,
                                        const std::vector<std::string>& repeatable = {}, std::size_t subjects = 1) {
  Arguments arguments;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.starts_with("--")) {
      const std::string name = word.substr(2);
      if (std::find(repeatable.begin(), repeatable.end(), name) != repeatable.end()) {
        if (i + 1 >= argc) return std::nullopt;
        arguments.repeated[name].push_back(argv[++i]);
        continue;
      }
      if (std::find(known.begin(), known.end(), name) == known.end() || i + 1 >= argc ||
          arguments.options.contains(name)) {
        return std::nullopt;
      }
      arguments.options[name] = argv[++i];
    } else if (arguments.subjects.size() < subjects) {
      arguments.subjects.push_back(word);
    } else {
      return std::nullopt;
    }
  }
  if (arguments.subjects.size() != subjects) return std::nullopt;
  arguments.subject = arguments.subjects.front();
  return arguments;
}

// The argument's bytes are taken as UTF-8: a path built from char8_t is converted from that
// encoding, where a plain char string would be read in the system's own narrow encoding on
// Windows.
std::filesystem::path PathArgument(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Refuses, before anything is made or written, an output that is the same
// file as one the run reads: the record list, the image, a record's old or
// new file.
bool OutputsAreNoInputs(const Arguments& arguments, const std::filesystem::path& list_path,
                        const patch_maker::RecordList& list, const patch_maker::DiskSourceFiles& files) {
  const auto& options = arguments.options;
  std::vector<std::filesystem::path> inputs{list_path};
  if (options.contains("image")) inputs.push_back(PathArgument(options.at("image")));
  for (const patch_maker::ListedRecord& record : list.records) {
    // Names go through the same DiskSourceFiles that MakePayload is given, so both follow the same
    // root. A record may leave either name empty, and an empty one is no input.
    if (!record.old_file.empty()) inputs.push_back(files.PathOf(record.old_file));
    if (!record.new_file.empty()) inputs.push_back(files.PathOf(record.new_file));
  }
  for (const std::string output : {"payload", "program"}) {
    if (!options.contains(output)) continue;
    const std::filesystem::path path = PathArgument(options.at(output));
    if (const auto input = same_file::InputAt(path, inputs)) {
      std::cerr << "patch_maker: --" << output << " " << path.string() << " is the same file as the input "
                << input->string() << "; nothing is written\n";
      return false;
    }
  }
  return true;
}

// Makes the new patch program file and writes the image and its padding,
// behind which the payload goes as it is made.
bool StartProgramFile(const std::map<std::string, std::string>& options,
                      std::optional<patch_maker::NewFileBeside>& program_file, patch_maker::PayloadFiles& sink) {
  std::string error;
  const auto image = patch_maker::ReadWholeFile(PathArgument(options.at("image")), error);
  if (!image) {
    std::cerr << "patch_maker: " << error << "\n";
    return false;
  }
  // Every payload begins with a record's magic.
  patch_maker::Bytes head;
  if (payload_writer::AssembleHead(*image, 0, patch::format::kMagicBytes, head) !=
      payload_writer::AssembleStatus::kAssembled) {
    std::cerr << "patch_maker: " << options.at("image")
              << ": the image holds \"Diff\" at or after offset 20000, where the patch program looks for its "
                 "first record\n";
    return false;
  }
  program_file.emplace(PathArgument(options.at("program")));
  if (!program_file->Create(error) || !program_file->Write(head, error)) {
    std::cerr << "patch_maker: " << error << "\n";
    return false;
  }
  // The sink gets the file last: the head has to be in it before any payload byte follows.
  sink.Add(*program_file);
  return true;
}

// The outputs that make writes, given whole; the usage error when not.
std::optional<int> OutputsGivenWrong(const std::map<std::string, std::string>& options) {
  const bool wants_program = options.contains("program") || options.contains("image");
  if (wants_program && !(options.contains("program") && options.contains("image"))) {
    std::cerr << "patch_maker: --program and --image go together\n";
    return kUsageError;
  }
  if (!wants_program && !options.contains("payload")) {
    std::cerr << "patch_maker: nothing to write: give --payload FILE, --program FILE --image FILE, or both\n";
    return kUsageError;
  }
  return std::nullopt;
}

// The records made at once: --jobs N, or one a processor.
std::optional<unsigned> JobsWanted(const std::map<std::string, std::string>& options) {
  constexpr unsigned kMostJobs = 1024;
  if (!options.contains("jobs")) return std::max(std::thread::hardware_concurrency(), 1u);
  const std::string& text = options.at("jobs");
  unsigned jobs = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (failure != std::errc{} || end != text.data() + text.size() || jobs == 0 || jobs > kMostJobs) {
    std::cerr << "patch_maker: --jobs takes a number from 1 to " << kMostJobs << ", not \"" << text << "\"\n";
    return std::nullopt;
  }
  return jobs;
}

// The record list read and parsed; nothing when it is refused, said why.
std::optional<patch_maker::RecordList> ReadRecordList(const std::filesystem::path& list_path) {
  std::string error;
  const auto list_bytes = patch_maker::ReadWholeFile(list_path, error);
  if (!list_bytes) {
    std::cerr << "patch_maker: " << error << "\n";
    return std::nullopt;
  }
  patch_maker::RecordList list =
      patch_maker::ParseRecordList(std::string_view(reinterpret_cast<const char*>(list_bytes->data()), list_bytes->size()));
  if (!list.error.empty()) {
    std::cerr << "patch_maker: " << list_path.string() << ": " << list.error << "\n";
    return std::nullopt;
  }
  for (const std::string& warning : list.warnings) std::cerr << "patch_maker: warning: " << warning << "\n";
  return list;
}

// The outputs are written as the records are made, each into a new file
// beside it that is put in place only when the whole payload is proved.
struct Outputs {
  std::optional<patch_maker::NewFileBeside> payload_file, program_file;
  patch_maker::PayloadFiles sink;
};

bool StartOutputs(const std::map<std::string, std::string>& options, Outputs& outputs) {
  if (options.contains("payload")) {
    std::string error;
    outputs.payload_file.emplace(PathArgument(options.at("payload")));
    if (!outputs.payload_file->Create(error)) {
      std::cerr << "patch_maker: " << error << "\n";
      return false;
    }
    outputs.sink.Add(*outputs.payload_file);
  }
  return !options.contains("program") || StartProgramFile(options, outputs.program_file, outputs.sink);
}

bool CommitOutputs(Outputs& outputs) {
  for (auto* file : {&outputs.payload_file, &outputs.program_file}) {
    std::string error;
    if (*file && !(*file)->Commit(error)) {
      std::cerr << "patch_maker: " << error << "\n";
      return false;
    }
  }
  return true;
}

int Make(const Arguments& arguments) {
  const auto& options = arguments.options;
  if (const auto usage_error = OutputsGivenWrong(options)) return *usage_error;
  patch_maker::MakeOptions make_options;
  if (const auto jobs = JobsWanted(options)) {
    make_options.jobs = *jobs;
  } else {
    return kUsageError;
  }
  const std::filesystem::path list_path = PathArgument(arguments.subject);
  const auto list = ReadRecordList(list_path);
  if (!list) return 1;
  const std::filesystem::path root =
      options.contains("root") ? PathArgument(options.at("root")) : list_path.parent_path();
  patch_maker::DiskSourceFiles files(root);
  if (!OutputsAreNoInputs(arguments, list_path, *list, files)) return 1;
  Outputs outputs;
  if (!StartOutputs(options, outputs)) return 1;
  std::optional<patch_maker::ProgressLine> progress;
  if (patch_maker::StandardErrorIsTerminal()) progress.emplace(std::cerr);
  const patch_maker::MadePayload made =
      patch_maker::MakePayload(*list, files, outputs.sink, make_options, progress ? &*progress : nullptr);
  if (progress) progress->Clear();
  for (const std::string& warning : made.warnings) std::cerr << "patch_maker: warning: " << warning << "\n";
  if (!made.error.empty()) {
    std::cerr << "patch_maker: " << list_path.string() << ": " << made.error << "\n";
    return 1;
  }
  if (!CommitOutputs(outputs)) return 1;
  for (const std::string& line : made.report) std::cout << line << "\n";
  std::cout << "payload: " << made.size << " bytes";
  if (outputs.program_file) std::cout << "; patch program file: " << outputs.program_file->size() << " bytes";
  std::cout << "\n";
  return 0;
}

// The folders an inspection runs in: each install folder (a version an
// install may hold), the Windows folder, and the version every install
// should end as.
struct InspectFolders {
  std::vector<std::filesystem::path> installs;
  std::optional<std::filesystem::path> windows, expect;
};

// The folders given; the exit code when they are given wrong.
std::optional<int> ReadInspectFolders(const Arguments& arguments, InspectFolders& folders) {
  const auto& options = arguments.options;
  if (arguments.repeated.contains("install")) {
    for (const std::string& install : arguments.repeated.at("install")) folders.installs.push_back(PathArgument(install));
  }
  if (options.contains("windows")) folders.windows = PathArgument(options.at("windows"));
  if (options.contains("expect")) folders.expect = PathArgument(options.at("expect"));
  for (const auto& [given, name] : {std::pair{folders.windows.has_value(), "--windows"}, {folders.expect.has_value(), "--expect"}}) {
    if (given && folders.installs.empty()) {
      std::cerr << "patch_maker: " << name << " goes with --install\n";
      return kUsageError;
    }
  }
  std::vector<std::filesystem::path> all = folders.installs;
  for (const auto& folder : {folders.windows, folders.expect}) {
    if (folder) all.push_back(*folder);
  }
  for (const auto& folder : all) {
    std::error_code code;
    if (!std::filesystem::is_directory(folder, code)) {
      std::cerr << "patch_maker: " << folder.string() << ": not a folder\n";
      return 1;
    }
  }
  return std::nullopt;
}

// Inspects the file with a dry run in `install` (or none), and compares
// what the run leaves with the expected version when one is given. Prints
// the listing when `listing`, and the run's part under the install's name
// when `labelled`. Whether it passed; nothing when it could not be made.
std::optional<bool> InspectIn(patch_maker::ReadOnlyFile& file, const std::string& name,
                              const std::filesystem::path* install, const InspectFolders& folders, bool listing,
                              bool labelled) {
  const patch_maker::RunPlace run_place;
  std::optional<patch_maker::DiskFolders> disk;
  std::optional<patch_maker::InstallPlace> place;
  if (install) {
    disk.emplace(run_place, *install, folders.windows);
    place.emplace(patch_maker::InstallPlace{*disk, run_place, [&] { return disk->reached_unknown; }});
  }
  // The pages of the file are let go as the inspection reads through them:
  // they come back from the system's cache when read again.
  patch_maker::InspectHolding holding;
  holding.release = [&file](patch_maker::ByteView passed) { file.ReleasePages(passed); };
  const patch_maker::Inspection inspection = patch_maker::InspectPayload(file.bytes(), place ? &*place : nullptr, holding);
  const std::string_view text = inspection.text;
  if (listing) std::cout << text.substr(0, inspection.run_text_start);
  if (labelled) std::cout << "--install " << install->string() << ":\n";
  std::cout << text.substr(inspection.run_text_start);
  if (!inspection.error.empty()) {
    std::cout.flush();
    std::cerr << "patch_maker: " << name << ": " << inspection.error << "\n";
    return std::nullopt;
  }
  bool passed = inspection.sound && !inspection.run_stops;
  if (folders.expect && inspection.run) {
    const patch_maker::VersionComparison comparison = patch_maker::CompareWithExpected(
        *inspection.run, inspection.scan, *inspection.files, run_place, *install, *folders.expect);
    if (!comparison.error.empty()) {
      std::cout.flush();
      std::cerr << "patch_maker: " << comparison.error << "\n";
      return std::nullopt;
    }
    std::cout << comparison.text;
    passed = passed && comparison.matches;
  }
  return passed;
}

int Inspect(const Arguments& arguments) {
  InspectFolders folders;
  if (const auto wrong = ReadInspectFolders(arguments, folders)) return *wrong;
  std::string error;
  patch_maker::ReadOnlyFile file;
  if (!file.Open(PathArgument(arguments.subject), error)) {
    std::cerr << "patch_maker: " << error << "\n";
    return 1;
  }
  if (folders.installs.empty()) {
    const auto passed = InspectIn(file, arguments.subject, nullptr, folders, true, false);
    return passed && *passed ? 0 : 1;
  }
  // Each install is a version the payload must take on: every one is run,
  // the listing printed once.
  bool all_passed = true;
  const bool several = folders.installs.size() > 1;
  for (std::size_t i = 0; i < folders.installs.size(); ++i) {
    const auto passed = InspectIn(file, arguments.subject, &folders.installs[i], folders, i == 0, several);
    if (!passed) return 1;
    all_passed = all_passed && *passed;
  }
  return all_passed ? 0 : 1;
}

// Whether `path` lies inside `folder`, whatever links the paths pass through.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code code;
  const std::filesystem::path inner = std::filesystem::weakly_canonical(path, code);
  const std::filesystem::path outer = std::filesystem::weakly_canonical(folder, code);
  const auto [end, _] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return !code && end == outer.end();
}

// Writes the list into a file made new beside `path`, read back and put in place.
bool WriteList(const std::filesystem::path& path, const std::string& list) {
  std::string error;
  patch_maker::NewFileBeside file(path);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
  if (!file.Create(error) || !file.Write(bytes, error) || !file.Verify(error) || !file.Commit(error)) {
    std::cerr << "patch_maker: " << error << "\n";
    return false;
  }
  return true;
}

int Diff(const Arguments& arguments) {
  const std::filesystem::path old_root = PathArgument(arguments.subjects[0]), new_root = PathArgument(arguments.subjects[1]);
  patch_maker::DiffRequest request;
  if (arguments.options.contains("main")) request.main = arguments.options.at("main");
  std::optional<std::filesystem::path> list_path;
  if (arguments.options.contains("list")) {
    list_path = PathArgument(arguments.options.at("list"));
    for (const auto& root : {old_root, new_root}) {
      if (!LiesInside(*list_path, root)) continue;
      std::cerr << "patch_maker: --list " << list_path->string() << " lies in the version folder " << root.string()
                << "; nothing is written\n";
      return 1;
    }
    request.names_from = patch_maker::NamesFrom(old_root, new_root, *list_path);
  }
  const patch_maker::FolderDiff diff = patch_maker::DiffVersionFolders(old_root, new_root, request);
  if (!diff.error.empty()) {
    std::cerr << "patch_maker: " << diff.error << "; no record list is written\n";
    return 1;
  }
  if (!list_path) {
    std::cout << diff.list;
    return 0;
  }
  if (!WriteList(*list_path, diff.list)) return 1;
  std::cout << list_path->string() << ": " << diff.patched << " patched, " << diff.added << " new, " << diff.deleted
            << " deleted, " << diff.same << " the same; the main executable " << diff.main << " last\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "make") {
    const auto arguments = ParseArguments(argc, argv, {"root", "payload", "program", "image", "jobs"});
    return arguments ? Make(*arguments) : Usage();
  }
  if (command == "inspect") {
    const auto arguments = ParseArguments(argc, argv, {"windows", "expect"}, {"install"});
    return arguments ? Inspect(*arguments) : Usage();
  }
  if (command == "diff") {
    const auto arguments = ParseArguments(argc, argv, {"main", "list"}, {}, 2);
    return arguments ? Diff(*arguments) : Usage();
  }
  return Usage();
}
