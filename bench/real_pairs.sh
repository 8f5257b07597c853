# The pairs of real binaries that the benchmarks work on: the same library
# from two package versions of Debian's archive (the version of the main
# suite and the newer one from its security suite), as a product update
# changes its files. Sourced by bench/maker/run_benchmark.sh and
# bench/apply/run_benchmark.sh; `work` names the folder the packages go to
# (never the repository).

# name | package | file inside the package (a glob). The first three are real
# updates (about 0.7 MB, 2 MB and 47 MB); the last is a 92 MB library whose
# newer package is a rebuild with almost nothing changed.
benchmark_pairs=(
  "libssl.so.3 (0.7 MB)|libssl3|*/x86_64-linux-gnu/libssl.so.3"
  "libc.so.6 (2 MB)|libc6|*/x86_64-linux-gnu/libc.so.6"
  "libnode.so.108 (47 MB)|libnode108|*/x86_64-linux-gnu/libnode.so.108"
  "libwebkit2gtk-4.1.so (92 MB, a rebuild)|libwebkit2gtk-4.1-0|*/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0.*"
)

# The two newest versions of a package that the configured archive offers.
versions_of() { apt-cache madison "$1" | awk '{print $3}' | awk '!seen[$0]++' | head -2 | tac; }

fetch() {  # package version -> folder with the unpacked package
  local package=$1 version=$2
  local folder="$work/$package/$version"
  if [ ! -d "$folder" ]; then
    mkdir -p "$work/$package/debs"
    (cd "$work/$package/debs" && apt-get download -q "$package=$version" >/dev/null)
    dpkg-deb -x "$work/$package/debs/${package}_${version//:/%3a}_"*.deb "$folder"
  fi
  echo "$folder"
}

# Fetches one entry of benchmark_pairs and sets pair_name, pair_package,
# pair_versions ("old → new"), pair_old and pair_new (the two files). Fails
# when the archive offers only one version.
fetch_pair() {
  local file_glob versions old_dir new_dir
  IFS='|' read -r pair_name pair_package file_glob <<<"$1"
  mapfile -t versions < <(versions_of "$pair_package")
  [ ${#versions[@]} -ge 2 ] || return 1
  old_dir=$(fetch "$pair_package" "${versions[0]}")
  new_dir=$(fetch "$pair_package" "${versions[1]}")
  pair_versions="${versions[0]} → ${versions[1]}"
  pair_old=$(find "$old_dir" -path "$old_dir/$file_glob" -type f | head -1)
  pair_new=$(find "$new_dir" -path "$new_dir/$file_glob" -type f | head -1)
}
