#!/usr/bin/env bash
# make audit: Lighthouse's four scores of the web pages of `zephsearch serve`,
# run on a copy of the bundled sample data in a scratch directory.  Each
# score of each page is printed; any below 100 fails the audit.
#   tools/audit/audit.sh ZEPHSEARCH
# Lighthouse is the one pinned in tools/audit/package-lock.json, installed by
# `tools/setup.sh audit`; the browser is CHROME_PATH (default Debian's
# chromium, /usr/bin/chromium).
set -euo pipefail

# The pages audited: their targets on the server.
PAGES=(
  "/"
  "/?q=colo"
  "/issue/90JunZK"
  "/issues"
)
# Lighthouse's categories, each of which must score this on every page.
CATEGORIES=performance,accessibility,best-practices,seo
REQUIRED_SCORE=100
# How long serve may take to say where it listens.
SERVE_START_SECONDS=10

binary=${1:?usage: audit.sh ZEPHSEARCH}
here=$(cd "$(dirname "$0")" && pwd)
sample=$here/../../data/sample
lighthouse=$here/node_modules/.bin/lighthouse
if [ ! -x "$lighthouse" ]; then
  echo "audit: Lighthouse is not installed; run: bash tools/setup.sh audit" >&2
  exit 1
fi
export CHROME_PATH=${CHROME_PATH:-/usr/bin/chromium}

# The browser as a quiet headless one: nothing fetched or updated of its
# own; no sandbox only where it cannot have one, as root.
chrome_flags="--headless --no-first-run --disable-background-networking --disable-component-update"
chrome_flags+=" --disable-sync --disable-gpu"
if [ "$(id -u)" -eq 0 ]; then chrome_flags+=" --no-sandbox"; fi

scratch=$(mktemp -d)
serve_pid=
cleanup() {
  if [ -n "$serve_pid" ]; then
    kill "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir "$scratch/data"
cp "$sample"/* "$scratch/data/"
(cd "$scratch/data" && exec "$binary" serve --listen 127.0.0.1:0) </dev/null \
  2>"$scratch/serve.log" &
serve_pid=$!
# Its address, once it says where it listens.
listening() { sed -n 's/^zephsearch: listening on \(http:[^ ]*\/\).*/\1/p' "$scratch/serve.log"; }
deadline=$((SECONDS + SERVE_START_SECONDS))
until base=$(listening) && [ -n "$base" ]; do
  if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$serve_pid" 2>/dev/null; then
    echo "audit: zephsearch serve did not start; it said:" >&2
    cat "$scratch/serve.log" >&2
    exit 1
  fi
  sleep 0.1
done

failed=0
for page in "${PAGES[@]}"; do
  report=$scratch/report.json
  if ! "$lighthouse" "${base%/}$page" --quiet --output=json --output-path="$report" \
    --only-categories="$CATEGORIES" --chrome-flags="$chrome_flags" 2>"$scratch/lighthouse.log"; then
    echo "$page: Lighthouse failed:" >&2
    cat "$scratch/lighthouse.log" >&2
    failed=1
    continue
  fi
  # One line of scores, then each audit that cost a category points.
  node - "$report" "$page" "$REQUIRED_SCORE" <<'SCRIPT' || failed=1
const [report, page, required] = process.argv.slice(2);
const result = JSON.parse(require('fs').readFileSync(report, 'utf8'));
let low = false;
const scores = Object.values(result.categories).map((category) => {
  const score = Math.round(category.score * 100);
  low ||= score < Number(required);
  return `${category.title} ${score}`;
});
const status = result.runtimeError ? ` (${result.runtimeError.code})` : '';
console.log(`${page.padEnd(20)} ${scores.join(', ')}${status}`);
for (const category of Object.values(result.categories)) {
  for (const ref of category.auditRefs) {
    const audit = result.audits[ref.id];
    if (ref.weight > 0 && audit.score !== null && audit.score < 1)
      console.log(`    ${category.title}: ${audit.title}`);
  }
}
process.exit(low || result.runtimeError ? 1 : 0);
SCRIPT
done
if [ "$failed" -ne 0 ]; then
  echo "audit: a page could not be audited or scored below $REQUIRED_SCORE" >&2
  exit 1
fi
echo "audit: every page scored $REQUIRED_SCORE in each category"
