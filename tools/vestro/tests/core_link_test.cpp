// SPDX-License-Identifier: Apache-2.0
// Linked from every object of the tool's core and nothing else: a core that called into the
// executable, the library or the platform would not link. Nothing is left to run.

int main() {
    return 0;
}
