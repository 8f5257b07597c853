// The warning for a record whose place in the install (its folder and
// target) is not where its old or new file lies in its version folder: a
// mistyped `folder` or `target` makes a record for a file no install holds.
#pragma once

#include <optional>
#include <string>

#include "tools/patch_maker/record_list.h"

namespace patch_maker {

// A file named in the list by a relative name of two parts or more lies in
// the version folder that its first part names, at the place the rest
// names; names are compared as Windows compares them. A file named without
// a folder or by a whole path, and a record for the Windows folder, have no
// place to compare, and are let be. The warning's text without the record's
// place in the list.
std::optional<std::string> PlaceWarning(const ListedRecord& listed);

}  // namespace patch_maker
