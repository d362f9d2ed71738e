// Loads the project's Android.bp into Soong's own module types, as a platform tree's build does:
// parses it, resolves its dependencies and prepares the build actions for the device's 64-bit and
// 32-bit ARM targets and the host. Any error Soong reports fails, and so does a module that yields
// no variant, a source file that does not exist, a test named in TEST_MAPPING that Android.bp does
// not build, and a module that compiles another set of sources than its twin in the CMake build.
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
	"sort"
	"strings"

	"android/soong/android"
	"android/soong/cc"

	"github.com/google/blueprint"
	"github.com/google/blueprint/parser"
)

// The project sits in the tree at this directory, beside the platform's modules.
const projectDir = "libvestro"

// Android.bp's place in the tree.
const bpPath = projectDir + "/Android.bp"

// The library module, which must have a CMake twin and both ARM variants.
const libraryModule = "libvestro"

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
	problems, variants, err := check(tree, cmake, buildDir)
	if err == nil && len(problems) == 0 {
		declared, _ := declaredModules(tree[bpPath])
		report(declared, variants)
	}
	return problems, err
}

// check loads the project's tree as Soong does and lists every problem found, with the variants of
// each of the project's modules; cmake gives the modules' CMake twins' sources, relative to the
// project.
func check(tree map[string][]byte, cmake map[string][]string, buildDir string) ([]string, map[string][]string, error) {
	if err := os.MkdirAll(buildDir, 0o755); err != nil {
		return nil, nil, err
	}
	declared, err := declaredModules(tree[bpPath])
	if err != nil {
		return []string{err.Error()}, nil, nil
	}
	tree["platform/Android.bp"] = []byte(platformModules())

	config := cc.TestConfig(buildDir, android.Android, nil, "", tree)
	ctx := cc.CreateTestContext()
	ctx.RegisterModuleType("cc_benchmark", cc.BenchmarkFactory)
	ctx.RegisterModuleType("cc_test_host", cc.TestHostFactory)
	ctx.Register(config)

	if _, errs := ctx.ParseFileList(".", []string{"Android.bp", "platform/Android.bp", bpPath}); len(errs) > 0 {
		return errorTexts(errs), nil, nil
	}
	if _, errs := ctx.ResolveDependencies(config); len(errs) > 0 {
		return errorTexts(errs), nil, nil
	}
	if _, errs := ctx.PrepareBuildActions(config); len(errs) > 0 {
		return errorTexts(errs), nil, nil
	}

	variants := projectVariants(ctx)
	var problems []string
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
	problems = append(problems, missingInputs(ctx, tree)...)
	problems = append(problems, testMappingProblems(tree, variants)...)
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
	return problems, variants, nil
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
func projectVariants(ctx *android.TestContext) map[string][]string {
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
func missingInputs(ctx *android.TestContext, tree map[string][]byte) []string {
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

// testMappingProblems checks that every test that TEST_MAPPING names is a module Android.bp builds.
func testMappingProblems(tree map[string][]byte, variants map[string][]string) []string {
	content, ok := tree[projectDir+"/TEST_MAPPING"]
	if !ok {
		return nil
	}
	var mapping map[string][]struct {
		Name string `json:"name"`
	}
	if err := json.Unmarshal(content, &mapping); err != nil {
		return []string{fmt.Sprintf("TEST_MAPPING: %v", err)}
	}
	var problems []string
	for group, tests := range mapping {
		for _, test := range tests {
			if len(variants[test.Name]) == 0 {
				problems = append(problems, fmt.Sprintf("TEST_MAPPING: %s names %q, which Android.bp does not build",
					group, test.Name))
			}
		}
	}
	sort.Strings(problems)
	return problems
}

// compiledSources gives, for each enabled variant of a module, the project files it compiles.
func compiledSources(ctx *android.TestContext, name string) map[string][]string {
	sources := map[string][]string{}
	for _, variant := range ctx.ModuleVariantsForTests(name) {
		module := ctx.ModuleForTests(name, variant).Module()
		if !module.Enabled() {
			continue
		}
		files := []string{}
		for _, params := range module.BuildParamsForTests() {
			if params.Rule == nil || !strings.HasSuffix(params.Rule.String(), ".cc") {
				continue
			}
			files = append(files, strings.TrimPrefix(params.Input.String(), projectDir+"/"))
		}
		sources[variant] = files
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

// report lists the modules and their variants, for the log of a passing run.
func report(declared []string, variants map[string][]string) {
	total := 0
	for _, name := range declared {
		list := append([]string(nil), variants[name]...)
		sort.Strings(list)
		total += len(list)
		fmt.Printf("%-32s %s\n", name, strings.Join(list, " "))
	}
	fmt.Printf("%d modules, %d variants\n", len(declared), total)
}
