#pragma once

// Comma-separated text as spreadsheets read it: a field holding a comma, a
// quote, a control character (carriage return and line feed among them) or
// a blank at either end is put in quotes, its quotes doubled; rows end in
// carriage return and line feed. Texts are bytes and stay bytes.

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

std::string csvField(std::string_view field);
// The fields quoted as needed, joined by commas, with the row's end.
std::string csvRow(std::initializer_list<std::string_view> fields);

} // namespace platform
