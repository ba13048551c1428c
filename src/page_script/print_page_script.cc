// Prints the page script exactly as the shell evaluates it, for the browser tests.
#include <cstdio>

#include "page_script/page_script.h"

int main() {
    const std::string script = zv::build_page_script();
    std::fwrite(script.data(), 1, script.size(), stdout);
    return 0;
}
