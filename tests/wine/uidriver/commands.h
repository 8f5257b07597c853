// The UI driver's commands. Each takes its words (UTF-8) and answers with
// one JSON object: {"ok":true,...} or {"ok":false,"error":"..."}.
#pragma once

#include <string>
#include <vector>

std::string RunCommand(const std::vector<std::string>& words);

// One line per command, for "help" and for usage errors.
std::string CommandHelp();
