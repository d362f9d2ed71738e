// SPDX-License-Identifier: Apache-2.0
/* The public header as a C caller sees it. */
#include <vestro/vestro.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    char path[4096];
    if (getUserXmlPath(10, path) != 0 || strcmp(path, "/data/system/users/10/10.xml") != 0) {
        fprintf(stderr, "getUserXmlPath gave %s\n", path);
        return 1;
    }
    mac_info mac;
    if (sizeof(mac.category) != 128 || sizeof(mac_info) != 5 * 128) return 1;
    return 0;
}
