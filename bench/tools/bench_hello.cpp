// The start-up baseline: a C++ program linked to libcurl and utf8proc that
// prints one line through iostream and initialises neither library.
#include <curl/curl.h>
#include <utf8proc.h>

#include <iostream>

int main(int argc, char** argv) {
  // Never true in the benchmark; keeps both libraries needed at load time.
  if (argc > 99) std::cout << curl_version() << ' ' << utf8proc_version() << argv[0] << '\n';
  std::cout << "hello, world\n";
  return 0;
}
