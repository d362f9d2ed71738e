#pragma once

namespace vestro {

// One newline-terminated line of a user file, read a byte at a time so that nothing past the line
// is consumed. Returns its length with the newline, 0 at end of file, -1 with errno set.
int readLine(int fd, char* buffer, int size);

}  // namespace vestro
