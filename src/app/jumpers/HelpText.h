#pragma once

// The help files delivered beside the program: a text file (".S10") holding
// the texts of a group of topics one after another, and its index (".R10")
// of 6-byte records, one a topic: where its text starts in the text file
// (a little-endian single-precision float, counted from 1) and how many
// characters it has (a little-endian 16-bit integer). A topic number's
// hundreds name the pair, its last two digits the record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// "Help" + the last two characters of the topic's hundreds + `extension`
// ("Help13.S10" for topic 1376).
std::string fileName(int topic, const std::string& extension);

// One index record as stored.
struct IndexRecord {
    float position;
    std::int16_t length;
};
// The record's six bytes.
std::string encodeRecord(const IndexRecord& r);

// The text of `topic` from the pair in `folder`, or none when a file is
// missing, the record lies beyond the end of the index, or the text it
// points at lies outside the text file.
std::optional<std::string> readTopic(const std::string& folder, int topic);

// The lines a topic's text shows as: each "$" ends a piece and the pieces
// run on with nothing between them; line breaks start new lines.
std::vector<std::string> shownLines(const std::string& text);

} // namespace app
