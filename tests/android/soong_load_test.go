// SPDX-License-Identifier: Apache-2.0
package main

// The faults the loading must catch, each made in a copy of the project's own Android.bp, TEST_MAPPING,
// licence files or CMake twins' source list:
//
//	soong_load_test -source DIR -cmake-sources FILE

import (
	"flag"
	"path/filepath"
	"strings"
	"testing"
)

// Soong empties the environment as it starts, so these come as flags.
var (
	sourceFlag     = flag.String("source", "", "the project's source directory")
	sourceListFlag = flag.String("cmake-sources", "", "the CMake twins' sources")
)

type edit struct {
	file, from, to string
}

func TestLoadingFindsTheFault(t *testing.T) {
	source, sourceList := *sourceFlag, *sourceListFlag
	if source == "" || sourceList == "" {
		t.Fatal("-source and -cmake-sources must name the project and its library's sources")
	}
	cases := []struct {
		name       string
		edits      []edit
		newFile    string   // a file added to the project
		removed    string   // a file taken out of the project
		cmakeExtra []string // a module and a source added to its CMake twin
		platform   string   // modules added to the platform's, outside the project
		want       string   // in the problems found; none found where empty
	}{
		{name: "the project as it is"},
		{
			name:  "unknown property",
			edits: []edit{{"Android.bp", `cpp_std: "c++20",`, `cpp_std: "c++20", colour: "blue",`}},
			want:  `unrecognized property "colour"`,
		},
		{
			name:  "unknown module type",
			edits: []edit{{"Android.bp", "cc_benchmark {\n    name: \"libvestro_benchmark\"", "cc_benchmarks {\n    name: \"libvestro_benchmark\""}},
			want:  `unrecognized module type "cc_benchmarks"`,
		},
		{
			name:  "misspelt dependency",
			edits: []edit{{"Android.bp", `shared_libs: ["liblog"],`, `shared_libs: ["liblogg"],`}},
			want:  `depends on undefined module "liblogg"`,
		},
		{
			name:       "source added to CMake only",
			cmakeExtra: []string{"libvestro", "src/records/only_in_cmake.cpp"},
			want:       "src/records/only_in_cmake.cpp: compiled for libvestro by CMake, not by Android.bp (android_arm64_armv8-a_shared, android_arm_armv7-a-neon_shared",
		},
		{
			name:       "source added to the tool in CMake only",
			cmakeExtra: []string{"vestro", "tools/vestro/only_in_cmake.cpp"},
			want:       "tools/vestro/only_in_cmake.cpp: compiled for vestro by CMake, not by Android.bp (android_arm64_armv8-a",
		},
		{
			name: "source added to Android.bp only",
			edits: []edit{{"Android.bp", `        "src/storage/unmount.cpp",`,
				"        \"src/storage/unmount.cpp\",\n        \"src/labels/only_in_android_bp.cpp\","}},
			newFile: "src/labels/only_in_android_bp.cpp",
			want:    "src/labels/only_in_android_bp.cpp: compiled for libvestro by Android.bp, not by CMake",
		},
		{
			name:  "source that does not exist",
			edits: []edit{{"Android.bp", `"tests/labels_test.cpp"`, `"tests/label_test.cpp"`}},
			want:  "tests/label_test.cpp: no such file, read by libvestro_labels_test",
		},
		{
			name:  "module that yields no variant",
			edits: []edit{{"Android.bp", `name: "vestro",`, `name: "vestro", enabled: false,`}},
			want:  `module "vestro" yields no variant`,
		},
		{
			name:  "library left out of the device's 32-bit processes",
			edits: []edit{{"Android.bp", `version_script: "src/libvestro.map.txt",`, `version_script: "src/libvestro.map.txt", compile_multilib: "64",`}},
			want:  `dependency "libvestro" of "libvestro_`,
		},
		{
			name:  "presubmit test that is not built",
			edits: []edit{{"TEST_MAPPING", `{"name": "libvestro_labels_test"}`, `{"name": "libvestro_label_test"}`}},
			want:  `TEST_MAPPING: presubmit names "libvestro_label_test", which Android.bp does not build`,
		},
		{
			name:  "host test named for the device",
			edits: []edit{{"TEST_MAPPING", `{"name": "libvestro_host_platform_test", "host": true}`, `{"name": "libvestro_host_platform_test"}`}},
			want:  `TEST_MAPPING: presubmit names "libvestro_host_platform_test" for the device, for which Android.bp does not build it`,
		},
		{
			name:  "presubmit test in no suite",
			edits: []edit{{"Android.bp", `test_suites: ["general-tests"],`, ``}},
			want:  `TEST_MAPPING: presubmit names "libvestro_host_platform_test", which is in no test suite`,
		},
		{
			name:  "tool version other than CMake's",
			edits: []edit{{"Android.bp", `-DVESTRO_VERSION=\"1.0.0\"`, `-DVESTRO_VERSION=\"1.0.1\"`}},
			want:  `VESTRO_VERSION is "1.0.1", CMakeLists.txt's project() VERSION "1.0.0"`,
		},
		{
			// Android 12's Soong knows it; the device's does not.
			name: "license module",
			edits: []edit{{"Android.bp", "// Soong adds -Wall and -Werror itself.\n",
				"license {\n    name: \"libvestro_license\",\n    license_kinds: [\"SPDX-license-identifier-Apache-2.0\"],\n    license_text: [\"LICENSE\"],\n}\n\n// Soong adds -Wall and -Werror itself.\n"}},
			want: `unrecognized module type "license"`,
		},
		{
			name:  "package default_applicable_licenses",
			edits: []edit{{"Android.bp", "package {\n", "package {\n    default_applicable_licenses: [\"libvestro_license\"],\n"}},
			want:  `unrecognized property "default_applicable_licenses"`,
		},
		{
			name:    "NOTICE removed",
			removed: "NOTICE",
			want:    `"libvestro" carries no NOTICE`,
		},
		{
			name:    "licence marker removed",
			removed: "MODULE_LICENSE_APACHE2",
			want:    "MODULE_LICENSE_APACHE2: no such file, the licence marker beside Android.bp",
		},
		{
			name:     "platform module that links the host stand-in",
			platform: "cc_library_host_shared {\n    name: \"libuser\",\n    shared_libs: [\"libvestro_host_platform\"],\n}\n",
			want:     `depends on //libvestro:libvestro_host_platform which is not visible to this module`,
		},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			tree, err := projectTree(source)
			if err != nil {
				t.Fatal(err)
			}
			cmake, err := cmakeTwinSources(sourceList, source)
			if err != nil {
				t.Fatal(err)
			}
			for _, e := range c.edits {
				path := projectDir + "/" + e.file
				if strings.Count(string(tree[path]), e.from) != 1 {
					t.Fatalf("%s does not hold %q exactly once", e.file, e.from)
				}
				tree[path] = []byte(strings.Replace(string(tree[path]), e.from, e.to, 1))
			}
			if c.platform != "" {
				tree["platform/Android.bp"] = []byte(platformModules() + c.platform)
			}
			if c.newFile != "" {
				tree[projectDir+"/"+c.newFile] = []byte{}
			}
			if c.removed != "" {
				if _, ok := tree[projectDir+"/"+c.removed]; !ok {
					t.Fatalf("the project has no %s to take out", c.removed)
				}
				delete(tree, projectDir+"/"+c.removed)
			}
			if c.cmakeExtra != nil {
				module := c.cmakeExtra[0]
				cmake[module] = append(cmake[module], c.cmakeExtra[1])
			}
			problems, _, err := check(tree, cmake, filepath.Join(t.TempDir(), "soong"))
			if err != nil {
				t.Fatal(err)
			}
			text := strings.Join(problems, "\n")
			switch {
			case c.want == "" && len(problems) > 0:
				t.Errorf("problems in the project as it is:\n%s", text)
			case c.want != "" && !strings.Contains(text, c.want):
				t.Errorf("want a problem containing\n  %s\ngot:\n%s", c.want, text)
			}
		})
	}
}
