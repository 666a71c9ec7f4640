// kormilan_manual: what the build makes from the runner's option table and
// exit statuses besides --help: the manual page (kormilan_manual man) and
// the bash completion (kormilan_manual bash), so that neither can drift
// from the options the parser takes.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "generated/build_id.h"
#include "platform/linux/cli/exit_status.h"
#include "platform/linux/cli/options.h"

namespace {

// Text as roff shows it: backslashes and hyphens escaped, no line starting
// with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

void Manual() {
    size_t count = 0;
    const OptionRow* options = OptionTable(&count);
    printf(".TH KORMILAN 1 \"\" \"kormilan %s\" \"User Commands\"\n", KORMILAN_VERSION);
    printf(".SH NAME\nkormilan \\- test a CD\\-ROM as the MS\\-DOS program KORMILAN.COM tests it\n");
    std::vector<std::string> head = Paragraphs(UsageHead());
    // The first paragraph is the usage line and what the runner does.
    const std::string usage = head[0];
    const size_t tests = usage.find(" Tests a CD-ROM");
    printf(".SH SYNOPSIS\n.B kormilan\n%s\n", Roff(usage.substr(16, tests - 16)).c_str());
    printf(".SH DESCRIPTION\n%s\n", Roff(usage.substr(tests + 1)).c_str());
    for (size_t i = 1; i < head.size(); ++i) printf(".PP\n%s\n", Roff(head[i]).c_str());
    printf(".SH OPTIONS\n");
    for (size_t i = 0; i < count; ++i) {
        const OptionRow& o = options[i];
        printf(".TP\n");
        if (o.shortName) printf("\\fB%s\\fR, ", Roff(o.shortName).c_str());
        printf("\\fB%s\\fR", Roff(o.name).c_str());
        if (o.argument) printf(" \\fI%s\\fR", Roff(o.argument).c_str());
        printf("\n%s\n", Roff(o.help).c_str());
    }
    printf(".SH OUTPUTS\n");
    bool first = true;
    for (const std::string& p : Paragraphs(UsageTail())) {
        printf("%s%s\n", first ? "" : ".PP\n", Roff(p).c_str());
        first = false;
    }
    printf(".SH EXIT STATUS\n");
    for (const ExitStatusMeaning& m : kExitStatusMeanings)
        printf(".TP\n.B %s\n%s\n", Roff(m.status).c_str(), Roff(ExitStatusWords(m)).c_str());
    printf(".SH EXAMPLES\n.nf\nkormilan disc.iso /2\nkormilan game.cue /2 \\-\\-report game.json\n"
           "kormilan /dev/sr0 /2 \\-\\-map disc.svg \\-\\-html disc.html\n"
           "kormilan rescued.img \\-\\-mapfile rescued.map /2\nkormilan /media/cdrom \\-q && echo good\n.fi\n");
    printf(".SH SEE ALSO\n.BR ddrescue (1),\n.BR sha256sum (1)\n");
}

void BashCompletion() {
    size_t count = 0;
    const OptionRow* options = OptionTable(&count);
    std::string all, files, dirs, values;
    for (size_t i = 0; i < count; ++i) {
        const OptionRow& o = options[i];
        all += std::string(all.empty() ? "" : " ") + o.name + (o.shortName ? std::string(" ") + o.shortName : "");
        if (!o.argument) continue;
        // A host directory (--report-dir) completes as one; the others take values of their own.
        std::string& into = !strcmp(o.argument, "FILE") || !strcmp(o.argument, "DISC") || !strcmp(o.argument, "DRIVE")
                                ? files
                            : !strcmp(o.argument, "DIR") && strcmp(o.name, "--verify-dir") ? dirs
                                                                                             : values;
        into += std::string(into.empty() ? "" : "|") + o.name;
    }
    printf("# bash completion of kormilan, made from its option table\n"
           "_kormilan() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    case $prev in\n"
           "        %s) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "        %s) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
           "        %s) COMPREPLY=(); return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '%s' -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -W '/0 /1 /2' -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _kormilan kormilan\n",
           files.c_str(), dirs.c_str(), values.c_str(), all.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man") Manual();
    else if (what == "bash") BashCompletion();
    else {
        fprintf(stderr, "usage: kormilan_manual man|bash\n");
        return 2;
    }
    return 0;
}
