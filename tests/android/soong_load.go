// SPDX-License-Identifier: Apache-2.0
// Loads the project's Android.bp as a platform tree's soong_build does, with every module type,
// mutator and singleton that Soong's own packages register (the build links each of them in:
// stock_registrations.go, written from Soong's source): parses it, resolves its dependencies,
// enforces visibility and prepares the build actions for the device's 64-bit and 32-bit ARM
// targets and the host. Android.bp is loaded as it is, nothing taken out or added.
//
// The mock tree holds the toolchain's modules of Soong's test setup and stubs of the platform
// libraries that the project names, but none of the platform's Java stubs: some singletons report
// that on any tree, the project's or none. Those errors are the ones that a load with an empty
// Android.bp reports too; any other error Soong reports fails. So does a module that yields no
// variant, a device variant of the library without the NOTICE file, a source file that does not
// exist, a test named in TEST_MAPPING that Android.bp does not build for the side the entry names
// or that is in no test suite, a tool version other than CMake's, and a module that compiles
// another set of sources than its twin in the CMake build.
//
//	soong_load -source DIR -cmake-sources FILE -build DIR
//
// FILE has a line for each source of each twin: the Soong module's name, the CMake target's
// directory and the source's path, absolute or in that directory, separated by tabs.
package main

import (
	"encoding/json"
	"flag"
	"fmt"
	"io/fs"
	"os"
	"path/filepath"
	"reflect"
	"regexp"
	"sort"
	"strings"

	"android/soong/android"
	"android/soong/cc"

	"github.com/google/blueprint"
	"github.com/google/blueprint/parser"
)

// Past this many errors, Blueprint runs no further singleton: a load with more has not run them all.
const blueprintMaxErrors = 10

// The project sits in the tree at this directory, beside the platform's modules.
const projectDir = "libvestro"

// Android.bp's place in the tree.
const bpPath = projectDir + "/Android.bp"

// The library module, which must have a CMake twin and both ARM variants.
const libraryModule = "libvestro"

// The file whose text a module's notice is, as the device's Soong finds it beside Android.bp. (The
// Soong loaded here also takes LICENSE; the device's, Android 11's, takes NOTICE alone.)
const noticeFile = "NOTICE"

// The licence marker that the platform's licence tools read beside Android.bp: empty, its name
// the licence.
const licenceMarker = "MODULE_LICENSE_APACHE2"

// The platform's modules that the project names, as stubs: the shared libraries and the static
// test and benchmark libraries. The toolchain's own (libc, libc++, the crt objects, the fuzzer
// runtime) come from Soong's test setup.
var platformLibraries = []struct{ moduleType, name string }{
	{"cc_library", "libbase"},
	{"cc_library_headers", "libbase_headers"},
	{"cc_library", "libcutils"},
	{"cc_library", "liblog"},
	{"cc_library", "libselinux"},
	{"cc_library_static", "libgoogle-benchmark"},
	{"cc_library_static", "libgtest"},
	{"cc_library_static", "libgtest_main"},
}

func platformModules() string {
	var bp strings.Builder
	for _, library := range platformLibraries {
		fmt.Fprintf(&bp, `%s {
    name: %q,
    host_supported: true,
    nocrt: true,
    system_shared_libs: [],
    stl: "none",
}
`, library.moduleType, library.name)
	}
	return bp.String()
}

func main() {
	source := flag.String("source", "", "the project's source directory")
	cmakeSources := flag.String("cmake-sources", "", "the CMake twins' sources: module, directory and path a line")
	buildDir := flag.String("build", "", "a scratch directory for Soong")
	flag.Parse()
	if *source == "" || *cmakeSources == "" || *buildDir == "" || flag.NArg() != 0 {
		fmt.Fprintln(os.Stderr, "usage: soong_load -source DIR -cmake-sources FILE -build DIR")
		os.Exit(2)
	}
	problems, err := load(*source, *cmakeSources, *buildDir)
	if err != nil {
		fmt.Fprintln(os.Stderr, "soong_load:", err)
		os.Exit(1)
	}
	for _, problem := range problems {
		fmt.Println(problem)
	}
	if len(problems) > 0 {
		fmt.Printf("%d problems\n", len(problems))
		os.Exit(1)
	}
}

func load(source, cmakeSources, buildDir string) ([]string, error) {
	tree, err := projectTree(source)
	if err != nil {
		return nil, err
	}
	cmake, err := cmakeTwinSources(cmakeSources, source)
	if err != nil {
		return nil, err
	}
	problems, result, err := check(tree, cmake, buildDir)
	if err == nil && len(problems) == 0 {
		declared, _ := declaredModules(tree[bpPath])
		report(declared, result)
	}
	return problems, err
}

// What a load found beside its problems: the variants of each of the project's modules, and the
// errors of the mock tree alone.
type loaded struct {
	variants   map[string][]string
	mockErrors []string
}

// check loads the project's tree as soong_build does and lists every problem found; cmake gives
// the modules' CMake twins' sources, relative to the project.
func check(tree map[string][]byte, cmake map[string][]string, buildDir string) ([]string, loaded, error) {
	if err := os.MkdirAll(buildDir, 0o755); err != nil {
		return nil, loaded{}, err
	}
	// Soong's docs singleton writes a rule that runs the primary builder, which it takes to be this
	// program, from the build directory: as soong_build runs.
	os.Args[0] = filepath.Join(buildDir, ".bootstrap", "bin", "soong_build")
	declared, err := declaredModules(tree[bpPath])
	if err != nil {
		return []string{err.Error()}, loaded{}, nil
	}

	// The mock tree's own errors: those of the same tree with nothing in Android.bp, beside the
	// platform's stubs alone.
	empty := make(map[string][]byte, len(tree))
	for path, content := range tree {
		empty[path] = content
	}
	empty[bpPath] = []byte{}
	empty["platform/Android.bp"] = []byte(platformModules())
	_, mockErrors, complete := loadTree(empty, buildDir)
	if !complete {
		return nil, loaded{}, fmt.Errorf("the mock tree with an empty Android.bp does not load whole:\n%s",
			strings.Join(mockErrors, "\n"))
	}

	ctx, errs, complete := loadTree(tree, buildDir)
	if problems := withoutMockErrors(errs, mockErrors); len(problems) > 0 || !complete {
		return problems, loaded{}, nil
	}

	variants := projectVariants(ctx)
	problems := versionProblems(tree)
	for _, name := range declared {
		if len(variants[name]) == 0 {
			problems = append(problems, fmt.Sprintf("%s: module %q yields no variant", bpPath, name))
		}
	}
	for _, arch := range []string{"android_arm64", "android_arm"} {
		if !hasVariant(variants[libraryModule], arch) {
			problems = append(problems, fmt.Sprintf("%s: module %q has no %s variant", bpPath,
				libraryModule, arch))
		}
	}
	problems = append(problems, noticeProblems(ctx, tree)...)
	problems = append(problems, missingInputs(ctx, tree)...)
	problems = append(problems, testMappingProblems(ctx, tree, variants)...)
	if _, ok := cmake[libraryModule]; !ok {
		problems = append(problems, fmt.Sprintf("no CMake twin of %q to compare it with", libraryModule))
	}
	modules := make([]string, 0, len(cmake))
	for module := range cmake {
		modules = append(modules, module)
	}
	sort.Strings(modules)
	for _, module := range modules {
		if len(variants[module]) == 0 {
			problems = append(problems, fmt.Sprintf("%s: no module %q, whose CMake twin is listed", bpPath, module))
			continue
		}
		problems = append(problems, compareSources(module, compiledSources(ctx, module), cmake[module])...)
	}
	return problems, loaded{variants, mockErrors}, nil
}

// loadTree runs soong_build's three phases on the project's tree, beside the toolchain's and the
// platform's modules, as far as they go: parsing, dependency resolution (with the arch variants,
// visibility and neverallow rules) and the build actions of every module and singleton. It gives
// the errors Soong reports, and whether all three phases ran.
func loadTree(tree map[string][]byte, buildDir string) (*android.Context, []string, bool) {
	files := make(map[string][]byte, len(tree)+3)
	for path, content := range tree {
		files[path] = content
	}
	files["Android.bp"] = []byte(cc.GatherRequiredDepsForTest(android.Android))
	if _, ok := files["platform/Android.bp"]; !ok {
		files["platform/Android.bp"] = []byte(platformModules())
	}
	// The platform's list of the modules that updatable APEXes may hold, which Soong's apex
	// singleton reads.
	files["build/soong/apex/allowed_deps.txt"] = []byte{}
	blueprints := []string{"Android.bp", "platform/Android.bp", bpPath}
	files[blueprint.MockModuleListFile] = []byte(strings.Join(blueprints, "\n"))
	config := android.TestArchConfig(buildDir, nil, "", files)

	// As soong_build's newContext: the registrations of every linked package, the root namespace
	// and those the product exports.
	ctx := android.NewContext()
	ctx.Register()
	exported := map[string]bool{".": true}
	for _, namespace := range config.ExportedNamespaces() {
		exported[namespace] = true
	}
	ctx.SetNameInterface(android.NewNameResolver(func(namespace *android.Namespace) bool {
		return exported[namespace.Path]
	}))
	ctx.SetAllowMissingDependencies(config.AllowMissingDependencies())
	ctx.MockFileSystem(files)

	if _, errs := ctx.ParseFileList(".", blueprints, config); len(errs) > 0 {
		return ctx, errorTexts(errs), false
	}
	if _, errs := ctx.ResolveDependencies(config); len(errs) > 0 {
		return ctx, errorTexts(errs), false
	}
	_, errs := ctx.PrepareBuildActions(config)
	return ctx, errorTexts(errs), len(errs) <= blueprintMaxErrors
}

// withoutMockErrors gives the errors that the load with an empty Android.bp did not report, each
// as often as it came more often.
func withoutMockErrors(errs, mockErrors []string) []string {
	seen := map[string]int{}
	for _, text := range mockErrors {
		seen[text]++
	}
	var problems []string
	for _, text := range errs {
		if seen[text] > 0 {
			seen[text]--
			continue
		}
		problems = append(problems, text)
	}
	return problems
}

// noticeProblems checks that each device variant of the library carries the NOTICE beside
// Android.bp as its notice, and that the licence marker is there, empty.
func noticeProblems(ctx *android.Context, tree map[string][]byte) []string {
	var problems []string
	want := projectDir + "/" + noticeFile
	for _, module := range projectModules(ctx, libraryModule) {
		if !strings.HasPrefix(ctx.ModuleSubDir(module), "android_") {
			continue
		}
		carried := false
		for _, path := range module.NoticeFiles() {
			carried = carried || path.String() == want
		}
		if !carried {
			problems = append(problems, fmt.Sprintf("%s: the %s variant of %q carries no %s (notice files: %v)",
				bpPath, ctx.ModuleSubDir(module), libraryModule, noticeFile, module.NoticeFiles()))
		}
	}
	if marker, ok := tree[projectDir+"/"+licenceMarker]; !ok {
		problems = append(problems, fmt.Sprintf("%s: no such file, the licence marker beside Android.bp", licenceMarker))
	} else if len(marker) > 0 {
		problems = append(problems, fmt.Sprintf("%s: the licence marker is not empty", licenceMarker))
	}
	return problems
}

// projectModules gives the enabled variants of one of the project's modules.
func projectModules(ctx *android.Context, name string) []android.Module {
	var modules []android.Module
	ctx.VisitAllModules(func(m blueprint.Module) {
		module, ok := m.(android.Module)
		if ok && module.Enabled() && ctx.ModuleDir(m) == projectDir && ctx.ModuleName(m) == name {
			modules = append(modules, module)
		}
	})
	return modules
}

// projectTree reads the project's files into Soong's mock file system, under projectDir.
func projectTree(source string) (map[string][]byte, error) {
	tree := map[string][]byte{}
	err := filepath.WalkDir(source, func(path string, entry fs.DirEntry, err error) error {
		if err != nil {
			return err
		}
		rel, _ := filepath.Rel(source, path)
		if entry.IsDir() {
			if rel == "build" || strings.HasPrefix(entry.Name(), ".") && rel != "." {
				return filepath.SkipDir
			}
			return nil
		}
		if !entry.Type().IsRegular() {
			return nil
		}
		data, err := os.ReadFile(path)
		if err != nil {
			return err
		}
		tree[projectDir+"/"+filepath.ToSlash(rel)] = data
		return nil
	})
	if err != nil {
		return nil, err
	}
	if tree[bpPath] == nil {
		return nil, fmt.Errorf("%s has no Android.bp", source)
	}
	return tree, nil
}

// declaredModules lists the names of the modules that Android.bp defines; defaults are no modules
// of their own and have no variants.
func declaredModules(content []byte) ([]string, error) {
	file, errs := parser.Parse(bpPath, strings.NewReader(string(content)), parser.NewScope(nil))
	if len(errs) > 0 {
		return nil, fmt.Errorf("%s", strings.Join(errorTexts(errs), "\n"))
	}
	var names []string
	for _, def := range file.Defs {
		module, ok := def.(*parser.Module)
		if !ok || strings.HasSuffix(module.Type, "_defaults") {
			continue
		}
		for _, property := range module.Properties {
			if name, ok := property.Value.(*parser.String); ok && property.Name == "name" {
				names = append(names, name.Value)
			}
		}
	}
	return names, nil
}

// projectVariants gives each of the project's modules its enabled variants, by name.
func projectVariants(ctx *android.Context) map[string][]string {
	variants := map[string][]string{}
	ctx.VisitAllModules(func(m blueprint.Module) {
		if ctx.ModuleDir(m) != projectDir {
			return
		}
		name := ctx.ModuleName(m)
		if module, ok := m.(android.Module); ok && !module.Enabled() {
			return
		}
		variants[name] = append(variants[name], ctx.ModuleSubDir(m))
	})
	return variants
}

func hasVariant(variants []string, prefix string) bool {
	for _, variant := range variants {
		if strings.HasPrefix(variant, prefix+"_") {
			return true
		}
	}
	return false
}

// missingInputs finds the project's files that a build action reads and the project lacks: Soong's
// test setup lets a source that does not exist through.
func missingInputs(ctx *android.Context, tree map[string][]byte) []string {
	missing := map[string][]string{}
	ctx.VisitAllModules(func(m blueprint.Module) {
		module, ok := m.(android.Module)
		if !ok || ctx.ModuleDir(m) != projectDir {
			return
		}
		for _, params := range module.BuildParamsForTests() {
			paths := append(android.Paths{params.Input, params.Implicit}, params.Inputs...)
			paths = append(paths, params.Implicits...)
			for _, path := range paths {
				if path == nil {
					continue
				}
				if _, isSource := path.(android.SourcePath); !isSource {
					continue
				}
				file := path.String()
				if _, ok := tree[file]; !ok && strings.HasPrefix(file, projectDir+"/") {
					missing[file] = appendOnce(missing[file], ctx.ModuleName(m))
				}
			}
		}
	})
	var problems []string
	for file, modules := range missing {
		problems = append(problems, fmt.Sprintf("%s: no such file, read by %s",
			strings.TrimPrefix(file, projectDir+"/"), strings.Join(modules, ", ")))
	}
	sort.Strings(problems)
	return problems
}

func appendOnce(list []string, item string) []string {
	for _, have := range list {
		if have == item {
			return list
		}
	}
	return append(list, item)
}

// testMappingProblems checks that every test that TEST_MAPPING names is a module Android.bp builds
// for the side the entry names (the host where "host" is true, the device otherwise), in a test
// suite.
func testMappingProblems(ctx *android.Context, tree map[string][]byte, variants map[string][]string) []string {
	content, ok := tree[projectDir+"/TEST_MAPPING"]
	if !ok {
		return nil
	}
	var mapping map[string][]struct {
		Name string `json:"name"`
		Host bool   `json:"host"`
	}
	if err := json.Unmarshal(content, &mapping); err != nil {
		return []string{fmt.Sprintf("TEST_MAPPING: %v", err)}
	}
	var problems []string
	for group, tests := range mapping {
		for _, test := range tests {
			side, prefix := "the device", "android_"
			if test.Host {
				side, prefix = "the host", "linux_glibc_"
			}
			switch {
			case len(variants[test.Name]) == 0:
				problems = append(problems, fmt.Sprintf("TEST_MAPPING: %s names %q, which Android.bp does not build",
					group, test.Name))
			case !hasVariant(variants[test.Name], strings.TrimSuffix(prefix, "_")):
				problems = append(problems, fmt.Sprintf("TEST_MAPPING: %s names %q for %s, for which Android.bp does not build it",
					group, test.Name, side))
			case len(testSuites(ctx, test.Name)) == 0:
				problems = append(problems, fmt.Sprintf("TEST_MAPPING: %s names %q, which is in no test suite",
					group, test.Name))
			}
		}
	}
	sort.Strings(problems)
	return problems
}

// testSuites gives the test suites a test module is in, as its test_suites property, defaults
// applied, holds them.
func testSuites(ctx *android.Context, name string) []string {
	for _, module := range projectModules(ctx, name) {
		for _, properties := range module.GetProperties() {
			value := reflect.ValueOf(properties)
			if value.Kind() != reflect.Ptr || value.Elem().Kind() != reflect.Struct {
				continue
			}
			field := value.Elem().FieldByName("Test_suites")
			if !field.IsValid() {
				continue
			}
			if suites, ok := field.Interface().([]string); ok && len(suites) > 0 {
				return suites
			}
		}
	}
	return nil
}

// versionProblems holds the tool's version in Android.bp, written there once, to the project's
// version in CMakeLists.txt.
func versionProblems(tree map[string][]byte) []string {
	cmake := regexp.MustCompile(`(?s)project\(\s*\S+[^)]*\sVERSION\s+([0-9][0-9.]*)`).FindSubmatch(tree[projectDir+"/CMakeLists.txt"])
	if cmake == nil {
		return []string{"CMakeLists.txt: no project() VERSION"}
	}
	versions := regexp.MustCompile(`-DVESTRO_VERSION=\\"([^"\\]*)\\"`).FindAllSubmatch(tree[bpPath], -1)
	switch {
	case len(versions) != 1:
		return []string{fmt.Sprintf("%s: VESTRO_VERSION is written %d times, not once", bpPath, len(versions))}
	case string(versions[0][1]) != string(cmake[1]):
		return []string{fmt.Sprintf("%s: VESTRO_VERSION is %q, CMakeLists.txt's project() VERSION %q", bpPath,
			versions[0][1], cmake[1])}
	}
	return nil
}

// compiledSources gives, for each enabled variant of a module, the project files it compiles.
func compiledSources(ctx *android.Context, name string) map[string][]string {
	sources := map[string][]string{}
	for _, module := range projectModules(ctx, name) {
		files := []string{}
		for _, params := range module.BuildParamsForTests() {
			if params.Rule == nil || !strings.HasSuffix(params.Rule.String(), ".cc") {
				continue
			}
			files = append(files, strings.TrimPrefix(params.Input.String(), projectDir+"/"))
		}
		sources[ctx.ModuleSubDir(module)] = files
	}
	return sources
}

// cmakeTwinSources reads the CMake twins' C and C++ sources by module, relative to the source
// directory.
func cmakeTwinSources(listFile, source string) (map[string][]string, error) {
	content, err := os.ReadFile(listFile)
	if err != nil {
		return nil, err
	}
	twins := map[string][]string{}
	for _, line := range strings.Split(string(content), "\n") {
		fields := strings.Split(line, "\t")
		if len(fields) != 3 {
			continue
		}
		module, directory, path := fields[0], fields[1], fields[2]
		if _, ok := twins[module]; !ok {
			twins[module] = []string{}
		}
		if !filepath.IsAbs(path) {
			path = filepath.Join(directory, path)
		}
		rel, err := filepath.Rel(source, path)
		if err != nil {
			return nil, err
		}
		if strings.HasSuffix(rel, ".cpp") || strings.HasSuffix(rel, ".c") {
			twins[module] = appendOnce(twins[module], filepath.ToSlash(rel))
		}
	}
	return twins, nil
}

// compareSources names each file that one build compiles into the module and the other does not,
// with the module's variants that differ.
func compareSources(module string, soong map[string][]string, cmake []string) []string {
	variants := make([]string, 0, len(soong))
	for variant := range soong {
		variants = append(variants, variant)
	}
	sort.Strings(variants)
	differences := map[string][]string{}
	inCMake := toSet(cmake)
	for _, variant := range variants {
		inSoong := toSet(soong[variant])
		for _, file := range cmake {
			if !inSoong[file] {
				key := fmt.Sprintf("%s: compiled for %s by CMake, not by Android.bp", file, module)
				differences[key] = append(differences[key], variant)
			}
		}
		for _, file := range soong[variant] {
			if !inCMake[file] {
				key := fmt.Sprintf("%s: compiled for %s by Android.bp, not by CMake", file, module)
				differences[key] = append(differences[key], variant)
			}
		}
	}
	var problems []string
	for difference, variants := range differences {
		problems = append(problems, fmt.Sprintf("%s (%s)", difference, strings.Join(variants, ", ")))
	}
	sort.Strings(problems)
	return problems
}

func toSet(list []string) map[string]bool {
	set := map[string]bool{}
	for _, item := range list {
		set[item] = true
	}
	return set
}

func errorTexts(errs []error) []string {
	texts := make([]string, 0, len(errs))
	for _, err := range errs {
		texts = append(texts, err.Error())
	}
	return texts
}

// report lists the modules and their variants, for the log of a passing run, and the errors set
// aside as the mock tree's.
func report(declared []string, result loaded) {
	variants := result.variants
	total := 0
	for _, name := range declared {
		list := append([]string(nil), variants[name]...)
		sort.Strings(list)
		total += len(list)
		fmt.Printf("%-32s %s\n", name, strings.Join(list, " "))
	}
	fmt.Printf("%d modules, %d variants\n", len(declared), total)
	fmt.Printf("%d errors set aside, which the mock tree gives with an empty Android.bp too:\n", len(result.mockErrors))
	for _, text := range result.mockErrors {
		fmt.Printf("  %s\n", text)
	}
}
