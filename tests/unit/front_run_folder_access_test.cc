// Folder access preparation over the recording fake: the entry each object
// of the install folder tree gets through its own handle, the handles held
// from the walk until every grant is made, what is passed over, and the links
// (planted before the run or while it walks) that stop it with nothing
// granted.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "front_end/DirSel_FolderAccess.h"
#include "front_end/Exception.h"
#include "tests/fake/fake_front_platform.h"
#include "tests/support/sjis.h"

namespace {

using testing_support::Sjis;
using Granted = std::vector<std::pair<std::string, std::string>>;

const std::string kTree = "C:\\ZUZAROD\\TEGA18";
const std::string kOutside = "C:\\WINDOWS\\system32";
const std::string kFolderEntry = fake::GrantEntry(true);
const std::string kFileEntry = fake::GrantEntry(false);

// A product tree with a subfolder two deep, and a system file outside.
void AddProductTree(fake::FakeFiles& files, const std::string& tree = kTree) {
  files.AddFile(tree + "\\TEGA18.EXE", "1.0");
  files.AddFile(tree + "\\SUB\\DATA.DAT", "data");
  files.AddFolder(tree + "\\SUB\\DEEP");
  files.AddFile(kOutside + "\\x.dll", "system");
}

// What the walk grants in that tree, in the order it opens the objects.
Granted ProductTreeGrants(const std::string& tree = kTree) {
  return {{tree, kFolderEntry},
          {tree + "\\SUB", kFolderEntry},
          {tree + "\\TEGA18.EXE", kFileEntry},
          {tree + "\\SUB\\DATA.DAT", kFileEntry},
          {tree + "\\SUB\\DEEP", kFolderEntry}};
}

// The preparation for `folder`: the link it met, if any.
std::optional<std::string> LinkOfThePreparation(fake::FakeFrontPlatform& p, const std::string& folder = kTree + "\\") {
  auto view = p.View();
  return front_end::PrepareFolderAccess(view, folder);
}

TEST(PrepareFolderAccess, EveryObjectGetsItsEntryForEachKindOfFolder) {
  const std::string kSo = Sjis("ソ");  // 0x83 0x5C: its second byte is no backslash
  struct Row {
    std::string name;
    std::uint32_t platform_id;
    std::string tree;    // the product tree, made
    std::string folder;  // the install folder the preparation gets
    Granted expected;
  };
  const std::vector<Row> rows = {
      {"every folder and file, each its entry", 2, kTree, kTree + "\\", ProductTreeGrants()},
      {"a platform identifier other than 1 goes on", 0, kTree, kTree + "\\", ProductTreeGrants()},
      {"a trail byte 0x5C is kept whole", 2, "C:\\A" + kSo, "C:\\A" + kSo + "\\", ProductTreeGrants("C:\\A" + kSo)},
      {"a name the command processor would have expanded is only a name", 2, "C:\\100%PATH%", "C:\\100%PATH%\\",
       ProductTreeGrants("C:\\100%PATH%")},
      {"Windows 95 family: nothing", 1, kTree, kTree + "\\", {}},
      {"a folder that does not exist: nothing", 2, kTree, "C:\\NOPE\\", {}},
      {"a drive root is never opened to everyone", 2, kTree, "C:\\", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    p.system.platform_id = row.platform_id;
    AddProductTree(p.files, row.tree);

    EXPECT_EQ(LinkOfThePreparation(p, row.folder), std::nullopt);

    EXPECT_EQ(p.grant.granted, row.expected);
    EXPECT_TRUE(p.processes.started().empty()) << "no command runs";
    EXPECT_EQ(p.recorder.Count("CreateNew") + p.recorder.Count("Delete"), 0u) << "no answer file";
    EXPECT_EQ(p.grant.OpenHandles(), 0u);
  }
}

// Each object is opened in the folder that holds it (its handle given as the
// parent), every handle stays open until the last grant, and the grants
// follow the whole walk.
TEST(PrepareFolderAccess, HandlesHeldFromTheWalkUntilTheLastGrant) {
  fake::FakeFrontPlatform p;
  AddProductTree(p.files);

  EXPECT_EQ(LinkOfThePreparation(p), std::nullopt);

  std::vector<std::vector<std::string>> sequence;
  for (const auto& call : p.recorder.Only({"OpenForGrant", "Grant", "CloseGrant"})) {
    std::vector<std::string> line{call.name};
    line.insert(line.end(), call.args.begin(), call.args.end());
    if (call.name == "Grant") line.resize(2);
    sequence.push_back(line);
  }
  const std::vector<std::vector<std::string>> expected = {
      {"OpenForGrant", kTree, "none", "folder"},
      {"OpenForGrant", kTree + "\\SUB", "1", "folder"},
      {"OpenForGrant", kTree + "\\TEGA18.EXE", "1", "file"},
      {"OpenForGrant", kTree + "\\SUB\\DATA.DAT", "2", "file"},
      {"OpenForGrant", kTree + "\\SUB\\DEEP", "2", "folder"},
      {"Grant", kTree},
      {"Grant", kTree + "\\SUB"},
      {"Grant", kTree + "\\TEGA18.EXE"},
      {"Grant", kTree + "\\SUB\\DATA.DAT"},
      {"Grant", kTree + "\\SUB\\DEEP"},
      {"CloseGrant", "1"},
      {"CloseGrant", "2"},
      {"CloseGrant", "3"},
      {"CloseGrant", "4"},
      {"CloseGrant", "5"},
  };
  EXPECT_EQ(sequence, expected);
}

// What cannot be opened is passed over (a folder with all below it), as is a
// grant the system refuses; the rest is granted and nothing is reported.
TEST(PrepareFolderAccess, WhatCannotBeOpenedOrGrantedIsPassedOver) {
  struct Row {
    std::string name;
    std::function<void(fake::Recorder&)> fail;
    Granted expected;
  };
  Granted all = ProductTreeGrants();
  const std::vector<Row> rows = {
      {"the install folder cannot be opened: nothing", [](fake::Recorder& r) { r.FailNth("OpenForGrant", 1); }, {}},
      {"a subfolder cannot be opened: nothing in it",
       [](fake::Recorder& r) { r.FailNth("OpenForGrant", 2); },
       {all[0], all[2]}},
      {"a file cannot be opened", [](fake::Recorder& r) { r.FailNth("OpenForGrant", 3); },
       {all[0], all[1], all[3], all[4]}},
      {"one grant refused", [](fake::Recorder& r) { r.FailNth("Grant", 2); }, {all[0], all[2], all[3], all[4]}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    AddProductTree(p.files);
    row.fail(p.recorder);

    EXPECT_EQ(LinkOfThePreparation(p), std::nullopt);

    EXPECT_EQ(p.grant.granted, row.expected);
    EXPECT_EQ(p.grant.OpenHandles(), 0u);
  }
}

// The tree is walked for a link that would carry the grant outside it; a
// walk that meets one grants and makes nothing. A file's identity is asked
// only where it has more than one name.
TEST(PrepareFolderAccess, FindsTheLinkThatWouldCarryTheGrantOutside) {
  struct Row {
    std::string name;
    std::function<void(fake::FakeFiles&)> plant;
    std::optional<std::string> link;  // none: the grant goes on
    std::size_t identities = 0;       // files asked for their identity
    bool identity_fails = false;
  };
  const std::vector<Row> rows = {
      {"no link", [](fake::FakeFiles&) {}, std::nullopt},
      {"a subfolder as a link to a folder outside",
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree + "\\HELP", kOutside); }, kTree + "\\HELP"},
      {"a link deeper down", [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree + "\\SUB\\DEEP\\C", kOutside); },
       kTree + "\\SUB\\DEEP\\C"},
      {"the folder itself as a link", [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree, kOutside); }, kTree},
      {"a symbolic link to a file, seen on its handle",
       [&](fake::FakeFiles& files) { files.AddSymbolicLink(kTree + "\\SUB\\x.dll", kOutside + "\\x.dll"); },
       kTree + "\\SUB\\x.dll"},
      {"a file with a second name outside",
       [&](fake::FakeFiles& files) { files.AddHardLink(kTree + "\\SUB\\x.dll", kOutside + "\\x.dll"); },
       kTree + "\\SUB\\x.dll", 1},
      {"a file with both its names in the tree",
       [&](fake::FakeFiles& files) { files.AddHardLink(kTree + "\\two.dat", kTree + "\\SUB\\DATA.DAT"); },
       std::nullopt, 2},
      {"a file of two names whose identity cannot be had",
       [&](fake::FakeFiles& files) { files.AddHardLink(kTree + "\\two.dat", kTree + "\\SUB\\DATA.DAT"); },
       kTree + "\\two.dat", 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    AddProductTree(p.files);
    row.plant(p.files);
    if (row.identity_fails) p.recorder.FailAll("GrantIdentity");
    auto view = p.View();

    EXPECT_EQ(front_end::PrepareFolderAccess(view, kTree + "\\"), row.link);

    EXPECT_EQ(p.recorder.Count("GrantIdentity"), row.identities);
    EXPECT_EQ(p.grant.granted.empty(), row.link.has_value());
    EXPECT_EQ(p.recorder.Count("CreateNew"), 0u);
    EXPECT_TRUE(p.processes.started().empty());
    EXPECT_EQ(p.grant.OpenHandles(), 0u);
  }
}

// A link put in place of what the walk listed, just before the walk opens it:
// the walk's own handle shows it, the preparation hands it back, and nothing
// at all is granted.
TEST(PrepareFolderAccess, LinkPlantedWhileTheTreeIsWalkedStopsItBeforeAnyGrant) {
  struct Row {
    std::string name;
    std::string swapped;  // listed as a plain object, then replaced
    std::string target;   // what the link put in its place points to
  };
  const std::vector<Row> rows = {
      {"a subfolder replaced by a link to a folder outside", kTree + "\\SUB", kOutside},
      {"a folder deeper down", kTree + "\\SUB\\DEEP", kOutside},
      {"a file replaced by a symbolic link to a file outside", kTree + "\\TEGA18.EXE", kOutside + "\\x.dll"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::FakeFrontPlatform p;
    AddProductTree(p.files);
    p.grant.before_open = [&](const std::string& path) {
      if (path != row.swapped) return;
      p.files.Move(row.swapped, row.swapped + ".old");
      p.files.AddSymbolicLink(row.swapped, row.target);
    };

    EXPECT_EQ(LinkOfThePreparation(p), row.swapped);

    EXPECT_TRUE(p.grant.granted.empty());
    EXPECT_EQ(p.grant.OpenHandles(), 0u);
  }
}

}  // namespace
