#pragma once

// The port openings a fake port records (port number, settings), and the
// list of them a scan over some rates on one port gives.

#include <string>
#include <utility>
#include <vector>

using Opens = std::vector<std::pair<int, std::string>>;

inline Opens ratesOn(int port, const std::vector<std::string>& rates) {
    Opens out;
    for (const auto& r : rates)
        out.emplace_back(port, r + ",n,8,1");
    return out;
}
