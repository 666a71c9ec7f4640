// The small rules of the reports' words (see report_words.h).
#include "platform/linux/reports/report_words.h"

#include "platform/linux/outputs/display_text.h"

const char* PluralOf(uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

std::string Counted(uint64_t n, const char* one, const char* many) {
    return Thousands(n) + " " + PluralOf(n, one, many);
}

std::string DirectoriesAndFiles(uint64_t directories, uint64_t files) {
    return Counted(directories, "directory", "directories") + " and " + Counted(files, "file", "files");
}

std::string TextRow(const std::string& name, const std::string& value) {
    std::string row = name;
    row.append(name.size() < 14 ? 14 - name.size() : 1, ' ');
    return row + value + "\n";
}

std::string MoreWords(uint64_t n, const std::string& what) {
    return "and " + Thousands(n) + " more " + (what.empty() ? "" : what + " ") + "(all of them in --report)";
}
