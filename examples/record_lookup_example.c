// SPDX-License-Identifier: Apache-2.0
/* Asks the library about a user, as any caller would: record_lookup_example [USER_ID] */
#include <vestro/vestro.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    int user_id = argc > 1 ? atoi(argv[1]) : 0;
    char path[4096];
    getUserXmlPath(user_id, path);
    printf("user %d: flags 0x%x, attributes 0x%x, persona record %s\n", user_id,
           (unsigned)getUserFlagsXml(user_id), (unsigned)getUserAttributes(user_id), path);
    return 0;
}
