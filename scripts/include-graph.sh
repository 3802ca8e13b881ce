#!/usr/bin/env bash
# Draws the include graph of docs/ARCHITECTURE.md from the sources: the include-rule
# test (tests/layout) reads every #include of src/ and tools/ and writes the graph as
# Graphviz dot into docs/include-graph.dot; dot draws docs/include-graph.svg. The same
# test fails when the committed dot no longer matches the code, so run this after a
# change of the folders' includes and commit both files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh graphviz
build="${VVC_BUILD_DIR:-build}"
bash scripts/build.sh --target layout_include_rule >/dev/null
VVC_WRITE_INCLUDE_GRAPH="$PWD/docs/include-graph.dot" "$build/tests/layout/layout_include_rule" \
  --gtest_filter='IncludeRule.TheGraphInTheDocsIsCurrent' >/dev/null
dot -Tsvg docs/include-graph.dot -o docs/include-graph.svg
echo "docs/include-graph.dot and docs/include-graph.svg drawn from the sources"
