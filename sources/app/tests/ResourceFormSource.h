#pragma once
// A form of the program's resource sources (the text the resource compiler
// reads) with its controls' rectangles, so that a window test clicks where the
// form the program compiled in puts a control.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace app_test {

// Words split at blanks; a text in double quotes is one word.
inline std::vector<std::string> SourceWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
        if (line[at] == '#')
            break;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            words.push_back(line.substr(at + 1, close - at - 1));
            at = close == std::string::npos ? line.size() : close + 1;
        } else {
            const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            words.push_back(line.substr(at, end - at));
            at = end;
        }
    }
    return words;
}

// Form `id` of the source file at `path`, as a dialog lays it out.
struct SourceForm {
    struct Control {
        int left = 0, top = 0, right = 0, bottom = 0;
        std::map<std::string, std::string> properties; // the first word after each
        int centreX() const { return (left + right) / 2; }
        int centreY() const { return (top + bottom) / 2; }
    };
    int width = 0;
    int height = 0;
    std::map<int, Control> controls;

    static SourceForm Read(const std::string& path, int id)
    {
        SourceForm form;
        std::ifstream in(path);
        bool inForm = false;
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> words = SourceWords(line);
            if (words.empty())
                continue;
            if (words[0] == "form")
                inForm = words.size() > 1 && std::stoi(words[1]) == id;
            else if (inForm && words[0] == "size" && words.size() >= 3) {
                form.width = std::stoi(words[1]);
                form.height = std::stoi(words[2]);
            } else if (inForm && words[0] == "control" && words.size() >= 12 && words[3] == "rect") {
                Control control{std::stoi(words[4]), std::stoi(words[5]), std::stoi(words[6]), std::stoi(words[7]), {}};
                for (size_t i = 12; i + 1 < words.size(); ++i)
                    control.properties.emplace(words[i], words[i + 1]);
                form.controls[std::stoi(words[2])] = control;
            }
        }
        return form;
    }
};

} // namespace app_test
