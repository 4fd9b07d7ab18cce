// Saves two contents in turn into one file until it is killed; the test that kills it at random
// moments checks that the file always holds one of them whole.
#include "settings/file_content.h"

#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const std::string first(256 * 1024, 'a');
    const std::string second(200 * 1024, 'b');
    for (unsigned i = 0;; ++i)
        tarvik::settings::ReplaceFileContent(argv[1], i % 2 ? first : second);
}
