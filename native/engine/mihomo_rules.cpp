/*
 * Builds the ordered mihomo rule list; mihomo takes the first rule that matches, so the suffix
 * rules must stay ahead of the direct ones and MATCH must stay last.
 */
#include "native/engine/mihomo_rules.h"

namespace ferrowyn {

std::vector<std::string> BuildMihomoRules(bool global, const MihomoConfigSettings& settings) {
  if (global) return {"MATCH,PROXY"};
  std::vector<std::string> rules;
  rules.reserve(settings.smart_proxy_suffixes.size() + 4);
  for (std::string_view suffix : settings.smart_proxy_suffixes) {
    rules.push_back("DOMAIN-SUFFIX," + std::string(suffix) + ",PROXY");
  }
  rules.emplace_back("GEOIP,private,DIRECT");
  rules.emplace_back("GEOSITE,cn,DIRECT");
  rules.emplace_back("GEOIP,CN,DIRECT");
  rules.emplace_back("MATCH,PROXY");
  return rules;
}

}  // namespace ferrowyn
