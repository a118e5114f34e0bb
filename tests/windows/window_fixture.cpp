/*
 * Byte-exact file helpers for the window tests: WriteFile replaces a file's contents with the
 * text, ReadFile returns a whole file, and Lines splits text at CRLF pairs.
 */
#include "window_fixture.h"

#include <fstream>
#include <sstream>

namespace tally::testing {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // "a\r\nb\r\n" gives {"a", "b"}: a final CRLF adds no empty line, empty text gives none,
    // "a\r\n\r\nb" keeps the empty middle line, and a lone "\n" stays inside its line.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace tally::testing
