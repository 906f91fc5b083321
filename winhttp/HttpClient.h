// The HTTP client the image loader holds. The module issues no HTTP
// requests, so it has neither state nor operations; it marks that the HTTP
// module is up for as long as it lives.
#pragma once

namespace winhttp {

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
};

}  // namespace winhttp
