/*
 * Builds the file list of a two-version product in memory from fixed seeds. Each program is made
 * once as a model, linked for 4.1, then edited and linked again for 4.2, so its two binaries stay
 * related. Help pages and raw data files draw on generators of their own. A generator keeps its
 * state between draws, so reordering calls or changing a count alters the bytes drawn after it.
 */
#include "tools/sample_product/orrery_desk.h"

#include <string>

#include "tools/sample_product/program_model.h"

namespace sample_product {
namespace {

constexpr LocalTime kRelease41{2019, 4, 2, 9, 15, 0};
constexpr LocalTime kRelease42{2020, 2, 18, 16, 40, 12};
constexpr LocalTime kHelpPage41{2019, 3, 28, 11, 5, 30};
constexpr LocalTime kHelpPage42{2020, 2, 11, 8, 20, 44};

// Paragraphs of help text made from the seed.
std::vector<std::string> Paragraphs(Random& random, int count) {
  static constexpr const char* kWords[] = {"orbit", "planet", "moon", "epoch", "transit", "chart",
                                           "desk", "comet", "ephemeris", "node", "apsis", "view"};
  std::vector<std::string> paragraphs;
  for (int p = 0; p < count; ++p) {
    std::string text = "<p>";
    // The length, 40 to 90 words, is drawn once, before the words. The bound 12 is the size of
    // kWords and has to change with it.
    for (std::uint32_t w = random.Between(40, 90); w > 0; --w) text += std::string(kWords[random.Below(12)]) + " ";
    paragraphs.push_back(text + "</p>\r\n");
  }
  return paragraphs;
}

std::vector<std::uint8_t> HelpPage(const std::string& title, const std::vector<std::string>& paragraphs) {
  std::string page = "<html><head><title>" + title + "</title></head><body>\r\n<h1>" + title + "</h1>\r\n";
  for (const auto& paragraph : paragraphs) page += paragraph;
  page += "</body></html>\r\n";
  return {page.begin(), page.end()};
}

void AddProgram(std::vector<ProductFile>& files, const char* name, std::uint64_t seed, const ModelShape& shape,
                std::uint32_t old_size, std::uint32_t new_size, const ReleaseEdits& edits) {
  Random random(seed);
  // OrreryDesk.exe gives OrreryDesk; a name without a dot is kept whole, since find then returns
  // npos.
  const std::string module = std::string(name).substr(0, std::string(name).find('.'));
  ProgramModel model = MakeProgram(random, module, "4.1", 0x5CA32A24u, shape);
  // Link has to come before ApplyRelease, which edits the model in place; otherwise the 4.1 bytes
  // would carry the 4.2 changes.
  files.push_back({"v4.1", name, Link(model, old_size), kRelease41});
  ApplyRelease(random, model, edits);
  files.push_back({"v4.2", name, Link(model, new_size), kRelease42});
}

}  // namespace

std::vector<ProductFile> BuildOrreryDesk() {
  std::vector<ProductFile> files;
  const ReleaseEdits release{.version = "4.2", .build_time = 0x5E4BF6A8u, .functions_inserted = 6,
                             .functions_deleted = 2, .functions_rewritten = 12, .functions_patched = 20,
                             .table_entries_inserted = 10, .texts_inserted = 20, .texts_changed = 4,
                             .resource_blocks_inserted = 1, .resource_blocks_changed = 1};
  // Shape and file sizes have to fit each other, or Link throws: 700 functions of mean size 400
  // ask for about 280,000 of the 393,216 bytes.
  AddProgram(files, "OrreryDesk.exe", 0x0A1E4D35u,
             {.functions = 700, .mean_function_size = 400, .pointer_table_entries = 500, .texts = 900,
              .resource_blocks = 20},
             393'216, 397'312, release);
  AddProgram(files, "orbits.dll", 0x0A1E0B17u,
             {.functions = 240, .mean_function_size = 360, .pointer_table_entries = 150, .texts = 300,
              .resource_blocks = 6},
             131'072, 135'168, release);

  // The index page gains a paragraph in 4.2; the planets' page stays as it was.
  Random pages(0x0A1E4E1Bu);
  std::vector<std::string> index = Paragraphs(pages, 6);
  files.push_back({"v4.1", "help/index.htm", HelpPage("Orrery Desk 4.1", index), kHelpPage41});
  // The 4.1 page already holds its own bytes, so only 4.2 changes. The new paragraph becomes the
  // fourth of seven; the offset needs at least three to be present.
  index.insert(index.begin() + 3, Paragraphs(pages, 1)[0]);
  files.push_back({"v4.2", "help/index.htm", HelpPage("Orrery Desk 4.2", index), kHelpPage42});
  const auto planets = HelpPage("Planets", Paragraphs(pages, 9));
  // The 4.2 copy keeps the 4.1 time stamp as well as the bytes.
  for (const char* folder : {"v4.1", "v4.2"}) files.push_back({folder, "help/planets.htm", planets, kHelpPage41});
  files.push_back({"v4.2", "help/moons.htm", HelpPage("Moons", Paragraphs(pages, 5)), kHelpPage42});

  // Only 4.1 has the star catalogue's old reader; only 4.2 the comets' tables.
  Random data(0x0A1EDA7Au);
  std::vector<std::uint8_t> stars(24'576), comets(20'480);
  for (auto& byte : stars) byte = data.Byte();
  for (auto& byte : comets) byte = data.Byte();
  files.push_back({"v4.1", "starcat.dll", stars, kRelease41});
  files.push_back({"v4.2", "comets.dat", comets, kRelease42});
  return files;
}

}  // namespace sample_product
