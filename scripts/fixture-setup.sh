# What the scripts that make test fixtures share, sourced by each of them:
#   fixture_setup SCRIPT OUTPUT_FOLDER TOOL...
# checks that the tools are installed (scripts/setup.sh --extras has them), makes
# the output folder ($out), a scratch folder removed on exit ($work), and the
# ffmpeg command line without banner or chatter (${ff[@]}).
fixture_setup() {
  local script=$1 folder=$2 tool
  shift 2
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$script: $tool not found (scripts/setup.sh --extras)" >&2; exit 1; }
  done
  out=$folder
  mkdir -p "$out"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  ff=(ffmpeg -hide_banner -loglevel error -y)
}
