// The second synthetic product, Orrery Desk: the files of its versions 4.1 and 4.2.
#pragma once

#include <vector>

#include "tools/sample_product/sample_product.h"

namespace sample_product {

// Both installed versions, the same bytes on every run: a main executable and
// a library patched, a help folder with a page changed, one alike and one
// added, a library only 4.1 has and a data file only 4.2 has. Names below
// the version folder use "/" for the subfolder.
std::vector<ProductFile> BuildOrreryDesk();

}  // namespace sample_product
