// Saves its standard input as the file its argument names, by the function the window's "Apply"
// saves with; the Debian package's test runs it as a user of group dialout through the link
// beside the installed programs. Exit status 0 when saved, 1 when not, 2 on wrong use.
#include "settings/file_content.h"

#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: save_settings_file FILE < content\n";
        return 2;
    }
    const std::string content(std::istreambuf_iterator<char>(std::cin), {});
    if (tarvik::ReplaceFileContent(argv[1], content))
        return 0;
    std::cerr << "save_settings_file: cannot save " << argv[1] << "\n";
    return 1;
}
