// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <unistd.h>

#include <string>

// What a tool wrote to the file fd (a memfd), read from its start; fd is closed.
inline std::string readBack(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) text.append(buffer, n);
    close(fd);
    return text;
}
