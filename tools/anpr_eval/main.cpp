// anpr-eval: how well and how fast the library reads a folder of labelled
// photos.  See cli.h for the command and evaluation.h for the measures.
#include <unistd.h>

#include <functional>
#include <iostream>

#include "api_reader.h"
#include "cli.h"

int main(int argc, char **argv) {
    using namespace anpr::eval;
    options opt;
    std::string error;
    if (!parse_arguments(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
        std::cerr << "anpr-eval: " << error << "\n" << usage_text;
        return exit_usage;
    }
    if (opt.help) {
        std::cout << usage_text;
        return exit_ok;
    }
    api_reader reader;
    if (reader.init_code() != 0) {
        std::cerr << "anpr-eval: the library would not open a handle (code " << reader.init_code() << ")\n";
        return exit_input_fault;
    }
    progress_printer progress(std::cerr, isatty(STDERR_FILENO) != 0);
    return run_evaluation(opt, reader, std::cout, std::cerr, std::ref(progress));
}
