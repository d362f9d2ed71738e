// SPDX-License-Identifier: Apache-2.0
/* A program outside the project: the installed header and library alone, as a caller has them. */
#include <vestro/vestro.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    char context[] = "u:object_r:app_data_file:s0:c512,c768";
    mac_info mac;
    const char* category = parse_mac(context, &mac);
    if (category == NULL || strcmp(category, "c512,c768") != 0 ||
        strcmp(mac.context, "app_data_file") != 0) {
        fprintf(stderr, "parse_mac gave %s\n", category == NULL ? "NULL" : category);
        return 1;
    }
    /* A property read goes through the platform's stand-in on a host: it must load too. */
    if (getUserId(1010123) != 10 || isDualAppUserId(95) != 1 || isFBESupported() != 0) {
        fprintf(stderr, "getUserId, isDualAppUserId or isFBESupported answered wrongly\n");
        return 1;
    }
    puts("libvestro answered");
    return 0;
}
