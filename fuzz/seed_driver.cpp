// SPDX-License-Identifier: Apache-2.0
// Runs a fuzz target over every file of its seed corpus, where libFuzzer is not at hand.

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <android-base/file.h>

// Takes directories or single files as arguments and hands each file's bytes to the linked target
// in one call; a target that traps ends the whole run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::string> paths;
        if (DIR* dir = opendir(argv[i])) {
            while (dirent* entry = readdir(dir)) {
                // Skips "." and ".." along with hidden files; a subdirectory is not descended into
                // and fails the read below.
                if (entry->d_name[0] != '.')
                    paths.push_back(std::string(argv[i]) + "/" + entry->d_name);
            }
            closedir(dir);
        } else {
            // A missing path also lands here and is reported when read.
            paths.push_back(argv[i]);
        }
        for (const std::string& path : paths) {
            std::string data;
            if (!android::base::ReadFileToString(path, &data)) {
                fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            ++inputs;
        }
    }
    printf("%d inputs run\n", inputs);
    // An empty corpus fails instead of passing with nothing run.
    return inputs > 0 ? 0 : 1;
}
