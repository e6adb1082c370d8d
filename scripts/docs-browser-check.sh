#!/usr/bin/env bash
# Renders the crate's docs as docs.rs builds them (nightly, --cfg docsrs) in
# headless Chromium at 1280 px and fails if a table is wider than its column,
# if a relative link leads to no page or anchor of the docs, or if the front
# page's table of macros and matchers does not end within its first 2000 px.
# Saves the front page's first 2000 px as target/docs-check/front-page.png.
# CHROMIUM names another Chromium or Chrome than the `chromium` on PATH.
set -euo pipefail
source "$(dirname "$0")/setup.sh" docs
cd "$project_root"

export CARGO_TARGET_DIR="${CARGO_TARGET_DIR:-$project_root/target}/docs-check"
doc="$CARGO_TARGET_DIR/doc"
screenshot="$CARGO_TARGET_DIR/front-page.png"
width=1280
first_screen=2000
work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$doc"/all_tuples/docs-check-copy-*.html' EXIT

# rustdoc's internal features: nightly where rustup has it, else stable told to allow them.
if rustup toolchain list 2>/dev/null | grep -q '^nightly'; then
  unstable=(cargo +nightly)
else
  unstable=(env RUSTC_BOOTSTRAP=1 cargo +stable)
fi
rm -rf "$doc/all_tuples"
"${unstable[@]}" rustdoc --quiet --lib -- --cfg docsrs || fail "the docs build"

browser=("${CHROMIUM:-chromium}" --headless --disable-gpu --disable-background-networking --disable-component-update
  --disable-sync --no-first-run --hide-scrollbars --user-data-dir="$work/profile"
  --window-size="$width,$first_screen" --virtual-time-budget=5000)
# Chromium refuses to start as root with its sandbox.
if [ "$(id -u)" = 0 ]; then browser+=(--no-sandbox); fi

# Written into each page after it has loaded and rustdoc's scripts have run, one
# finding a line: the viewport, the page's height, each table (content width,
# its column's width, top, bottom, whether it holds a matcher) and each relative
# link (the file and anchor it resolves to, `-` for none).
cat >"$work/measure.html" <<'EOF'
<script>
addEventListener("load", () => setTimeout(() => {
  const lines = [`viewport\t${innerWidth}`, `height\t${document.documentElement.scrollHeight}`];
  for (const table of document.querySelectorAll("table")) {
    const box = table.getBoundingClientRect();
    const matcher = /\$\w+:ident/.test(table.textContent) ? "matcher" : "-";
    lines.push(["table", table.scrollWidth, table.parentElement.clientWidth,
      Math.round(box.top + scrollY), Math.round(box.bottom + scrollY), matcher].join("\t"));
  }
  for (const a of document.querySelectorAll("a[href]")) {
    const href = a.getAttribute("href");
    if (/^[a-z][a-z0-9+.-]*:/i.test(href)) continue;
    const url = new URL(a.href);
    lines.push(["link", decodeURIComponent(url.pathname), decodeURIComponent(url.hash.slice(1)) || "-", href].join("\t"));
  }
  const out = document.createElement("pre");
  out.id = "docs-check-findings";
  out.textContent = "\n" + lines.join("\n") + "\n";
  document.body.append(out);
}, 200));
</script>
EOF

problems=()
# check_page PAGE: renders PAGE (a path under $doc) with the script above and checks its findings.
check_page() {
  local page=$1 name copy findings
  name=$(basename "$page")
  copy="$(dirname "$page")/docs-check-copy-$name"
  sed "s|</body>|$(tr -d '\n' <"$work/measure.html" | sed 's/[&|\\]/\\&/g')</body>|" "$page" >"$copy"
  findings="$work/$name.findings"
  "${browser[@]}" --dump-dom "file://$copy" 2>"$work/chromium.log" |
    sed -n '/<pre id="docs-check-findings">/,/<\/pre>/p' | sed 's/&gt;/>/g; s/&lt;/</g; s/&amp;/\&/g' >"$findings" || true
  grep -q '^viewport' "$findings" || {
    cat "$work/chromium.log" >&2
    fail "$name: Chromium wrote no findings"
  }
  local viewport height
  viewport=$(awk -F'\t' '$1 == "viewport" { print $2 }' "$findings")
  [ "$viewport" = "$width" ] || fail "$name: the viewport is $viewport px wide, not $width"
  height=$(awk -F'\t' '$1 == "height" { print $2 }' "$findings")

  local kind content column top bottom matcher widest=0 widest_column=0
  while IFS=$'\t' read -r kind content column top bottom matcher; do
    [ "$kind" = table ] || continue
    if [ "$content" -gt "$column" ]; then
      problems+=("$name: a table at $top px is $content px wide in a $column px column")
    fi
    if [ "$content" -gt "$widest" ]; then widest=$content widest_column=$column; fi
  done <"$findings"

  local path anchor href target
  while IFS=$'\t' read -r kind path anchor href; do
    [ "$kind" = link ] || continue
    target=${path/docs-check-copy-/}
    if [ -d "$target" ]; then target="$target/index.html"; fi
    if [ ! -f "$target" ]; then
      problems+=("$name: the link $href leads to no file")
    elif [ "$anchor" != - ]; then
      # A source page's range of lines (#12-40) starts at its first line's anchor.
      if [[ "$anchor" =~ ^([0-9]+)-[0-9]+$ ]]; then anchor=${BASH_REMATCH[1]}; fi
      grep -qF -e "id=\"$anchor\"" -e "id=$anchor " "$target" ||
        problems+=("$name: the link $href leads to no anchor in $(basename "$target")")
    fi
  done <"$findings"

  if [ "$widest" -gt 0 ]; then
    echo "docs-browser-check: $name: $height px tall, widest table $widest px in a $widest_column px column"
  else
    echo "docs-browser-check: $name: $height px tall, no table"
  fi
  if [ "$name" = index.html ]; then
    local first
    first=$(awk -F'\t' '$1 == "table" && $6 == "matcher" { print $4 "\t" $5; exit }' "$findings")
    if [ -z "$first" ]; then
      problems+=("index.html: no table of macros and matchers")
    else
      read -r top bottom <<<"$first"
      echo "docs-browser-check: index.html: the table of macros and matchers spans $top-$bottom px"
      [ "$bottom" -le "$first_screen" ] ||
        problems+=("index.html: the table of macros and matchers spans $top-$bottom px, past the first $first_screen px")
    fi
  fi
}

for page in "$doc"/all_tuples/*.html; do
  # The `macro.NAME!.html` pages only redirect to `macro.NAME.html`.
  grep -q 'http-equiv="refresh"' "$page" || check_page "$page"
done

"${browser[@]}" --screenshot="$screenshot" "file://$doc/all_tuples/index.html" 2>"$work/chromium.log" >/dev/null || {
  cat "$work/chromium.log" >&2
  fail "the screenshot of the front page"
}
[ -s "$screenshot" ] || fail "Chromium wrote no screenshot"

if [ ${#problems[@]} -gt 0 ]; then
  printf 'docs-browser-check: %s\n' "${problems[@]}" >&2
  fail "the rendered docs, above"
fi
echo "docs-browser-check: ok (the front page's first $first_screen px: $screenshot)"
