// Answers shaped as the three directories send them: radio-browser's compact JSON
// with its fields in their order, TuneIn's OPML with attributes in their order, and
// iHeart's two search answers and its station record.
#pragma once

#include <string>
#include <vector>

namespace radio_test {

// Puts between before every part except the first. An empty list gives "", and {"a","b","c"}
// joined with "," gives "a,b,c".
inline std::string join(const std::vector<std::string>& parts, const std::string& between) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? between : "") + parts[i];
  return out;
}

// The fields a test varies in a radio-browser station; browser_station fixes every other field.
struct BrowserStation {
  std::string name, url, url_resolved, country, codec;
  int bitrate = 0;
};

inline std::string browser_station(const BrowserStation& s) {
  return "{\"changeuuid\":\"3bd2a4f1-0601-11e8-ae97-52543be04c81\",\"stationuuid\":"
         "\"9617a958-0601-11e8-ae97-52543be04c81\",\"serveruuid\":null,\"name\":\"" + s.name +
         "\",\"url\":\"" + s.url + "\",\"url_resolved\":\"" + s.url_resolved +
         "\",\"homepage\":\"https://example.org/\",\"favicon\":\"\",\"tags\":\"jazz,blues\",\"country\":\"" +
         s.country + "\",\"countrycode\":\"GB\",\"iso_3166_2\":null,\"state\":\"London\",\"language\":\"english\","
         "\"languagecodes\":\"en\",\"votes\":1234,\"lastchangetime\":\"2023-05-01 10:00:00\","
         "\"lastchangetime_iso8601\":\"2023-05-01T10:00:00Z\",\"codec\":\"" + s.codec +
         "\",\"bitrate\":" + std::to_string(s.bitrate) +
         ",\"hls\":0,\"lastcheckok\":1,\"lastchecktime\":\"2023-05-02 09:00:00\",\"clickcount\":321,"
         "\"clicktrend\":4,\"ssl_error\":0,\"geo_lat\":null,\"geo_long\":null,\"has_extended_info\":false}";
}

// A JSON array of the stations in the order given; an empty list gives "[]".
inline std::string browser_answer(const std::vector<BrowserStation>& stations) {
  std::vector<std::string> objects;
  for (const BrowserStation& s : stations) objects.push_back(browser_station(s));
  return "[" + join(objects, ",") + "]";
}

inline std::string browser_countries(const std::vector<std::string>& names) {
  std::vector<std::string> objects;
  // stationcount falls by one per name from 5000, so the list already runs in descending count
  // order. Names, even empty ones, are written as given.
  int count = 5000;
  for (const std::string& n : names)
    objects.push_back("{\"name\":\"" + n + "\",\"iso_3166_1\":\"XX\",\"stationcount\":" + std::to_string(count--) + "}");
  return "[" + join(objects, ",") + "]";
}

struct TuneInAudio {
  std::string text, url, bitrate, subtext;
};

// One audio outline. The four fields go into attributes unescaped, so XML-special characters must
// arrive already escaped.
inline std::string tunein_audio(const TuneInAudio& a) {
  return "<outline type=\"audio\" text=\"" + a.text + "\" URL=\"" + a.url + "\" bitrate=\"" + a.bitrate +
         "\" reliability=\"99\" guide_id=\"s12345\" subtext=\"" + a.subtext +
         "\" genre_id=\"g49\" formats=\"mp3\" playing=\"Now playing\" playing_image=\"http://cdn.example/p.png\" "
         "item=\"station\" image=\"http://cdn.example/s12345q.png\" now_playing_id=\"s12345\" preset_id=\"s12345\"/>";
}

// A link outline, not a station. Its fixed URL already has its & written as &amp;.
inline std::string tunein_link(const std::string& text) {
  return "<outline type=\"link\" text=\"" + text +
         "\" URL=\"http://opml.example/Browse.ashx?id=g49&amp;filter=s\" guide_id=\"g49\" key=\"genres\"/>";
}

inline std::string tunein_answer(const std::vector<std::string>& outlines) {
  // Outlines are joined by newlines inside the body of an OPML document whose head carries status
  // 200.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><opml version=\"1\">\n<head>\n<title>Search Results</title>\n"
         "<status>200</status>\n</head>\n<body>\n" + join(outlines, "\n") + "\n</body>\n</opml>\n";
}

struct IheartStation {
  std::string id;  // as written in JSON: 1469 or "abc"
  std::string name, description, call_letters, city, state;
};

// A hit of the live-station search: the city sits in its market, the streams beside.
inline std::string iheart_hit(const IheartStation& s, const std::string& streams = "") {
  // s.id goes in without quotes, so a string id must carry its own quotes, e.g. "\"abc\"".
  std::string o = "{\"id\":" + s.id + ",\"score\":12.5,\"name\":\"" + s.name +
                  "\",\"responseType\":\"LIVE\",\"countries\":\"US\",\"description\":\"" + s.description +
                  "\",\"band\":\"FM\"";
  // callLetters, city and state are left out entirely when empty, never written as "".
  if (!s.call_letters.empty()) o += ",\"callLetters\":\"" + s.call_letters + "\"";
  o += ",\"logo\":\"https://img.example/logo.png\",\"freq\":\"100.3\",\"genres\":[{\"id\":1,\"name\":\"Top 40 & Pop\","
       "\"sortIndex\":1,\"primary\":true}],\"markets\":[{\"marketId\":\"159\",\"name\":\"MARKET\"";
  // City and state sit inside the single market object, not at the top level of the hit.
  if (!s.city.empty()) o += ",\"city\":\"" + s.city + "\"";
  if (!s.state.empty()) o += ",\"state\":\"" + s.state + "\"";
  o += ",\"stateAbbreviation\":\"NY\",\"countryId\":1}]";
  // streams is the inside of the streams object, written without braces; when empty, the key is
  // absent.
  if (!streams.empty()) o += ",\"streams\":{" + streams + "}";
  return o + ",\"isActive\":true}";
}

inline std::string iheart_live_answer(const std::vector<IheartStation>& stations) {
  std::vector<std::string> hits;
  for (const IheartStation& s : stations) hits.push_back(iheart_hit(s));
  // total equals the number of stations given, and no hit carries streams.
  return "{\"total\":" + std::to_string(stations.size()) + ",\"hits\":[" + join(hits, ",") + "],\"cursor\":null}";
}

// The general search: stations among the other kinds of results.
inline std::string iheart_general_answer(const std::vector<IheartStation>& stations) {
  std::vector<std::string> objects;
  for (const IheartStation& s : stations) {
    std::string o = "{\"id\":" + s.id + ",\"name\":\"" + s.name + "\",\"description\":\"" + s.description + "\"";
    if (!s.call_letters.empty()) o += ",\"callLetters\":\"" + s.call_letters + "\"";
    if (!s.city.empty()) o += ",\"city\":\"" + s.city + "\"";
    if (!s.state.empty()) o += ",\"state\":\"" + s.state + "\"";
    // In the general answer, city and state sit at the station's own level rather than in a
    // market, and no station has streams.
    objects.push_back(o + ",\"frequency\":\"99.5\",\"band\":\"FM\",\"score\":0.9}");
  }
  // The stations appear among one artist and an empty tracks list.
  return "{\"results\":{\"artists\":[{\"artistId\":1,\"name\":\"Band\"}],\"stations\":[" + join(objects, ",") +
         "],\"tracks\":[]}}";
}

inline std::string iheart_record(const std::string& id, const std::string& streams) {
  // A one-hit answer for a station looked up by id. Its name is "Station " followed by the id, its
  // city is "City", and it carries the given streams. It has no call letters or state.
  return "{\"total\":1,\"hits\":[" + iheart_hit({id, "Station " + id, "", "", "City", ""}, streams) + "]}";
}

}  // namespace radio_test
