// UTF-8 <-> UTF-16 conversion and JSON string quoting for the UI driver.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The text as a JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);
