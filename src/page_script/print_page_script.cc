// Prints the page script exactly as the shell evaluates it, for the browser tests; with
// --opened-by-page, as it goes into a window a page opened.
#include <cstdio>
#include <cstring>

#include "page_script/page_script.h"

int main(int argc, char** argv) {
    const bool opened_by_page = argc > 1 && std::strcmp(argv[1], "--opened-by-page") == 0;
    const std::string script = zv::build_page_script(!opened_by_page);
    std::fwrite(script.data(), 1, script.size(), stdout);
    return 0;
}
