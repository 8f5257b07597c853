#include "tools/patch_maker/suffix_array.h"

#include <algorithm>

namespace patch_maker {
namespace {

// Induced sorting (SA-IS) over a text of symbols 0..upper. A position is
// S-type when its suffix is smaller than the next one, L-type otherwise; an
// LMS position is an S-type one after an L-type one. Sorting the LMS
// substrings, naming them and sorting the reduced text recursively gives the
// order of the LMS suffixes, from which two induction passes place all others.
template <typename Text>
std::vector<std::int32_t> InducedSort(const Text& s, std::int32_t upper) {
  const auto n = static_cast<std::int32_t>(s.size());
  if (n == 0) return {};
  if (n == 1) return {0};
  if (n == 2) return s[0] < s[1] ? std::vector<std::int32_t>{0, 1} : std::vector<std::int32_t>{1, 0};

  std::vector<std::int32_t> sa(n);
  std::vector<bool> s_type(n);
  for (std::int32_t i = n - 2; i >= 0; --i) {
    s_type[i] = s[i] == s[i + 1] ? s_type[i + 1] : s[i] < s[i + 1];
  }
  // Bucket bounds per symbol: where its S-type and L-type suffixes begin.
  std::vector<std::int32_t> l_start(upper + 2), s_start(upper + 2);
  for (std::int32_t i = 0; i < n; ++i) {
    if (!s_type[i]) {
      ++s_start[s[i]];
    } else {
      ++l_start[s[i] + 1];
    }
  }
  for (std::int32_t c = 0; c <= upper; ++c) {
    s_start[c] += l_start[c];
    if (c < upper) l_start[c + 1] += s_start[c];
  }

  auto induce = [&](const std::vector<std::int32_t>& lms) {
    std::fill(sa.begin(), sa.end(), -1);
    std::vector<std::int32_t> next(s_start.begin(), s_start.end());
    for (std::int32_t d : lms) {
      if (d != n) sa[next[s[d]]++] = d;
    }
    std::copy(l_start.begin(), l_start.end(), next.begin());
    sa[next[s[n - 1]]++] = n - 1;
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t v = sa[i];
      if (v >= 1 && !s_type[v - 1]) sa[next[s[v - 1]]++] = v - 1;
    }
    std::copy(l_start.begin(), l_start.end(), next.begin());
    for (std::int32_t i = n - 1; i >= 0; --i) {
      const std::int32_t v = sa[i];
      if (v >= 1 && s_type[v - 1]) sa[--next[s[v - 1] + 1]] = v - 1;
    }
  };

  std::vector<std::int32_t> lms_index(n + 1, -1);
  std::vector<std::int32_t> lms;
  for (std::int32_t i = 1; i < n; ++i) {
    if (!s_type[i - 1] && s_type[i]) {
      lms_index[i] = static_cast<std::int32_t>(lms.size());
      lms.push_back(i);
    }
  }
  const auto m = static_cast<std::int32_t>(lms.size());
  induce(lms);
  if (m == 0) return sa;

  std::vector<std::int32_t> sorted_lms;
  sorted_lms.reserve(m);
  for (std::int32_t v : sa) {
    if (lms_index[v] != -1) sorted_lms.push_back(v);
  }
  // Name the LMS substrings: equal substrings get equal names.
  std::vector<std::int32_t> reduced(m);
  std::int32_t reduced_upper = 0;
  reduced[lms_index[sorted_lms[0]]] = 0;
  for (std::int32_t i = 1; i < m; ++i) {
    std::int32_t l = sorted_lms[i - 1], r = sorted_lms[i];
    const std::int32_t end_l = lms_index[l] + 1 < m ? lms[lms_index[l] + 1] : n;
    const std::int32_t end_r = lms_index[r] + 1 < m ? lms[lms_index[r] + 1] : n;
    bool same = true;
    if (end_l - l != end_r - r) {
      same = false;
    } else {
      while (l < end_l && s[l] == s[r]) {
        ++l;
        ++r;
      }
      if (l == n || s[l] != s[r]) same = false;
    }
    if (!same) ++reduced_upper;
    reduced[lms_index[sorted_lms[i]]] = reduced_upper;
  }
  std::vector<std::int32_t>().swap(lms_index);

  const std::vector<std::int32_t> reduced_sa = InducedSort(reduced, reduced_upper);
  for (std::int32_t i = 0; i < m; ++i) sorted_lms[i] = lms[reduced_sa[i]];
  induce(sorted_lms);
  return sa;
}

}  // namespace

std::vector<std::int32_t> BuildSuffixArray(std::span<const std::uint8_t> text) {
  return InducedSort(text, 255);
}

}  // namespace patch_maker
