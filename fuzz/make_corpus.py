#!/usr/bin/env python3
"""Writes the seed and regression inputs of fuzz/corpus/<target>/.

Seeds (seed-*) are small well-formed inputs for each reader to start from; regression
inputs (regress-*) once hung, crashed or over-allocated a reader. Run it again after
changing it; the files it writes are kept in the repository."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
files = {}


def put(target, name, data):
    files[(target, name)] = bytes(data)


# MIDI files ---------------------------------------------------------------------------

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(events):
    body = b"".join(vlq(d) + e for d, e in events) + vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(division=96, tracks=None, fmt=0, header_length=6):
    tracks = tracks if tracks is not None else [track([
        (0, b"\xff\x51\x03\x07\xa1\x20"),          # tempo 500000
        (0, b"\xc0\x05"),                          # program change
        (0, b"\xf0\x05\x7e\x7f\x09\x01\xf7"),      # sysex: GM on
        (0, b"\x90\x3c\x64"), (48, b"\x3e\x64"),   # running status
        (48, b"\x80\x3c\x00"), (0, b"\x3e\x00"),
        (10, b"\xb0\x07\x50"), (0, b"\xe0\x00\x40"),
    ])]
    head = b"MThd" + struct.pack(">IHHH", header_length, fmt, len(tracks), division)
    return head + b"\0" * (header_length - 6) + b"".join(tracks)


def rmid(inner, extra=b""):
    chunks = extra + b"data" + struct.pack("<I", len(inner)) + inner + (b"\0" if len(inner) & 1 else b"")
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"RMID" + chunks


put("audiolib_midi", "seed-smf.mid", smf())
put("audiolib_midi", "seed-type1.mid", smf(fmt=1, tracks=[track([(0, b"\xff\x51\x03\x0f\x42\x40")]),
                                                        track([(0, b"\x91\x40\x40"), (96, b"\x81\x40\x00")])]))
put("audiolib_midi", "seed-smpte.mid", smf(division=0xE728))        # 25 frames of 40 ticks
put("audiolib_midi", "seed-rmid.rmi", rmid(smf(), extra=b"LIST\x04\x00\x00\x00INFO"))
# The chunk walk added 0xFFFFFFF7 + 8 + 1 in 32 bits: a step of 0, for ever.
put("audiolib_midi", "regress-rmid-length-wraps.rmi",
    bytes.fromhex("5249464600000000524d49446a756e6bf8ffffff00000000"))
put("audiolib_midi", "regress-rmid-length-wraps-odd.rmi",
    bytes.fromhex("5249464600000000524d49446a756e6bf7ffffff00000000"))
# SMPTE time with 0 ticks a frame divided by zero.
put("audiolib_midi", "regress-smpte-zero-ticks.mid", smf(division=0xE700))
# A header length that would wrap the track offset back to the start in 32 bits.
put("audiolib_midi", "seed-header-length-wraps.mid", smf()[:4] + b"\xff\xff\xff\xf8" + smf()[8:])

# Tag blocks ---------------------------------------------------------------------------

def id3v1(title=b"Song", artist=b"Band"):
    return (b"TAG" + title.ljust(30, b"\0") + artist.ljust(30, b"\0") + b"Album".ljust(30, b"\0")
            + b"2001" + b"comment".ljust(28, b"\0") + b"\0\x03" + b"\x11")


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v2(frames, version=3, flags=0):
    body = b""
    for fid, data in frames:
        size = struct.pack(">I", len(data)) if version < 4 else syncsafe(len(data))
        body += fid + size + b"\0\0" + data
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body


def vorbis_comment(comments, vendor=b"fuzz"):
    out = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(comments))
    for c in comments:
        out += struct.pack("<I", len(c)) + c
    return out


def flac(blocks):
    out = b"fLaC"
    for i, (kind, data) in enumerate(blocks):
        last = 0x80 if i == len(blocks) - 1 else 0
        out += bytes([last | kind]) + struct.pack(">I", len(data))[1:] + data
    return out


STREAMINFO = bytes.fromhex("1000100000000000000ac442f000000000000000000000000000000000000000000000")[:34]


def ogg_page(serial, seq, packet_data, flags=0):
    segs = []
    n = len(packet_data)
    while n >= 255:
        segs.append(255)
        n -= 255
    segs.append(n)
    return (b"OggS\0" + bytes([flags]) + struct.pack("<qIII", 0, serial, seq, 0) + bytes([len(segs)])
            + bytes(segs) + packet_data)


def ogg_vorbis(comments):
    ident = b"\x01vorbis" + struct.pack("<IBIiiiB", 0, 2, 44100, 0, 128000, 0, 0xB8) + b"\x01"
    return ogg_page(7, 0, ident, 2) + ogg_page(7, 1, b"\x03vorbis" + vorbis_comment(comments) + b"\x01")


def ape(items, with_id3v1=False):
    body = b""
    for key, value in items:
        body += struct.pack("<II", len(value), 0) + key + b"\0" + value
    foot = b"APETAGEX" + struct.pack("<IIII", 2000, len(body) + 32, len(items), 0) + b"\0" * 8
    return b"\xff\xfb\x90\x00" + b"\0" * 60 + body + foot + (id3v1() if with_id3v1 else b"")


def wav(info_items=None, list_length=None, samples=64):
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16)
    data = b"data" + struct.pack("<I", samples * 2) + bytes((i * 37) & 0xFF for i in range(samples * 2))
    chunks = fmt + data
    if info_items is not None:
        info = b"INFO"
        for key, value in info_items:
            value += b"\0"
            info += key + struct.pack("<I", len(value)) + value + (b"\0" if len(value) & 1 else b"")
        length = len(info) if list_length is None else list_length
        chunks += b"LIST" + struct.pack("<I", length) + info
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


put("audiolib_tags", "seed-id3.mp3", id3v2([(b"TIT2", b"\x00Song"), (b"TPE1", b"\x00Band")])
    + b"\xff\xfb\x90\x00" + b"\0" * 100 + id3v1())
put("audiolib_tags", "seed-flac.flac", flac([(0, STREAMINFO), (4, vorbis_comment([b"TITLE=Song", b"ARTIST=Band"]))]))
put("audiolib_tags", "seed-vorbis.ogg", ogg_vorbis([b"TITLE=Song", b"ARTIST=Band"]))
put("audiolib_tags", "seed-ape.mp3", ape([(b"Title", b"Song"), (b"Artist", b"Band")], with_id3v1=True))
put("audiolib_tags", "seed-info.wav", wav([(b"INAM", b"Song"), (b"IART", b"Band")]))
# The LIST chunk claimed 0xFFFFFF00 bytes and was allocated and zeroed before the read.
put("audiolib_tags", "regress-riff-list-4gib.wav", bytes.fromhex(
    "524946463200000057415645666d74201000000001000100401f0000803e000002001000646174610200000000004c49535400ffffff494e464f"))
# A comment block of 16 MiB claimed in a file of a few bytes.
put("audiolib_tags", "regress-flac-comment-16mib.flac", b"fLaC\x84\xff\xff\xff\x04\0\0\0fuzz")
# An empty comment ended the list: the comments after it were lost.
put("audiolib_tags", "regress-empty-vorbis-comment.flac",
    flac([(0, STREAMINFO), (4, vorbis_comment([b"TITLE=Song", b"", b"ARTIST=Band"]))]))
put("audiolib_tags", "regress-empty-vorbis-comment.ogg", ogg_vorbis([b"", b"TITLE=Song", b"A\0B=C"]))
# A chunk of 0xFFFFFFFF bytes, whose step is 0 in 32 bits; an APE item without a name
# and one with a zero byte in its value.
put("audiolib_tags", "seed-riff-chunk-wraps.wav", wav()[:-4] + b"junk\xff\xff\xff\xff" + b"LIST")
put("audiolib_tags", "seed-ape-odd-items.ape", ape([(b"", b"x"), (b"Title", b"a\0b")]))

# The same files through a stream, as the player opens them.
for name in ["seed-info.wav", "seed-flac.flac", "regress-riff-list-4gib.wav"]:
    put("audiolib_stream", name, files[("audiolib_tags", name)])
for name in ["seed-smf.mid", "seed-rmid.rmi", "regress-rmid-length-wraps.rmi"]:
    put("audiolib_stream", name, files[("audiolib_midi", name)])
put("audiolib_stream", "seed-smpte-zero-ticks.mid", files[("audiolib_midi", "regress-smpte-zero-ticks.mid")])

# The player's tag lookups --------------------------------------------------------------

put("tags", "seed-list", b"TITLE=Song\0artist=Band\0icy-name:Radio\r\nicy-genre: Jazz\r\nicy-br:128\r\n\0"
    b"StreamTitle='Band - Song';StreamUrl='';\0")
put("tags", "seed-id3v23", id3v2([(b"TIT2", b"\x01\xff\xfeS\0o\0n\0g\0"), (b"TPE1", b"\x00Band"),
                                  (b"COMM", b"\x00eng\0A comment"), (b"TCON", b"\x03(8)Jazz")]))
put("tags", "seed-id3v24", id3v2([(b"TIT2", b"\x03Song"), (b"COMM", b"\x01eng\xff\xfe\0\0\xff\xfeh\0i\0"),
                                  (b"TPE1", b"\x02\0B\0a\0n\0d\xd8\x3d\xde\x00")], version=4))
put("tags", "seed-id3v23-extended", id3v2([(b"TIT2", b"\x00Song")], flags=0x40)[:10]
    + b"\0\0\0\x06\0\0\0\0\0\0" + id3v2([(b"TIT2", b"\x00Song")])[10:])
put("tags", "seed-id3v1", id3v1())

put("stream_titles", "seed-plain", b"Band - Song")
put("stream_titles", "seed-attributes", b'title="Song" artist="Band" url="x"')
put("stream_titles", "seed-text", b'Band - text="Song" song_spot="M"')
put("stream_titles", "seed-odd", b' - text="')

# Chapter marks --------------------------------------------------------------------------

def chap(element, start_ms, subframes, version=3):
    data = element + b"\0" + struct.pack(">IIII", start_ms, start_ms + 1000, 0xFFFFFFFF, 0xFFFFFFFF)
    for fid, sub in subframes:
        size = struct.pack(">I", len(sub)) if version < 4 else syncsafe(len(sub))
        data += fid + size + b"\0\0" + sub
    return (b"CHAP", data)


put("chapters", "seed-vorbis", b"CHAPTER001=00:00:00.000\0CHAPTER001NAME=Intro\0chapter002=5:30.5\0"
    b"Chapter002Name=Part two\0CHAPTER3=90\0CHAPTER000=1\0CHAPTER005NAME=Lost\0")
put("chapters", "seed-id3v23", id3v2([(b"TIT2", b"\x00Book"), chap(b"ch1", 0, [(b"TIT2", b"\x00Intro")]),
                                      chap(b"ch2", 330500, [(b"TIT2", b"\x01\xff\xfeP\0a\0r\0t\0\0\0")]),
                                      chap(b"ch3", 90000, [])]))
put("chapters", "seed-id3v24", id3v2([chap(b"a", 1000, [(b"TIT2", b"\x02\0B\xd8\x3d\xde\x00")], 4),
                                      chap(b"b", 2000, [(b"TIT2", b"\x03Zw\xc3\xb6lf")], 4)], version=4))
put("chapters", "seed-times", b"1:02:03\0")
# Numbers past what the fields hold: a hundred digits and a time of 1e300.
put("chapters", "regress-huge-numbers", b"CHAPTER" + b"9" * 100 + b"=10\0CHAPTER002=1e300\0CHAPTER003=1:" + b"9" * 40
    + b":1\0")

# Play lists ------------------------------------------------------------------------------

put("playlist", "seed-m3u", b"\xef\xbb\xbf#EXTM3U\r\n#EXTINF:1,Song\r\nmusic/a.mp3\r\n  music\\sub\\c.ogg\t\r\n"
    b"http://127.0.0.1/stream\r\nmusic\r\nmissing.mp3\r\n\xe9t\xe9.mp3\r\nC:\\Music\\x.mp3\r\n")
put("playlist", "seed-pls", b"[playlist]\nNumberOfEntries=3\nFile1=music/a.mp3\nFile2=music\nFile3=https://127.0.0.1/a\n"
    b"Title1=Song\nVersion=2\n")

# Radio directories' answers and stations' playlists ------------------------------------

put("radio_answers", "seed-radio-browser",
    b'[{"changeuuid":"x","name":"Jazz FM","url":"http://a/listen.pls","url_resolved":"http://a/s.mp3",'
    b'"country":"United Kingdom","countrycode":"GB","codec":"MP3","bitrate":128,"hls":0},'
    b'{"name":"No \\"Address\\"","url":"","url_resolved":"","country":"","bitrate":null}]')
put("radio_answers", "seed-countries",
    b'[{"name":"Germany","iso_3166_1":"DE","stationcount":3000},{"name":"C\\u00f4te d\'Ivoire","stationcount":9}]')
put("radio_answers", "seed-tunein",
    b'<?xml version="1.0" encoding="UTF-8"?><opml version="1"><head><status>200</status></head><body>\n'
    b'<outline type="audio" text="Jazz &amp;amp; Blues" URL="http://o/Tune.ashx?id=s1&amp;f=mp3" bitrate="128" '
    b'reliability="99" guide_id="s1" subtext="Smooth" item="station"/>\n'
    b'<outline type="link" text="More" URL="http://o/Browse.ashx?id=g1" key="more"/>\n'
    b'<outline type="audio" text="Open" URL="http://o/Tune.ashx?id=s2"></outline>\n</body></opml>')
put("radio_answers", "seed-iheart-live",
    b'{"total":1,"hits":[{"id":1469,"name":"Z100","description":"Hits","callLetters":"WHTZ-FM",'
    b'"genres":[{"id":1,"name":"Pop"}],"markets":[{"city":"New York","stateAbbreviation":"NY"}],'
    b'"streams":{"shoutcast_stream":"http://s/sc","secure_shoutcast_stream":"http://s/sc","hls_stream":"http://s/h.m3u8",'
    b'"stw_stream":"http://s/stw","secure_hls_stream":"https://s/h.m3u8"}}]}')
put("radio_answers", "seed-iheart-general",
    b'{"results":{"artists":[],"stations":[{"id":"ab_1","name":"","description":"KISS","callLetters":"KISS",'
    b'"city":"Dallas","state":"TX"},{"id":12\n}]}}')
put("radio_answers", "seed-iheart-cut", b'{"stations":{"results":[{"name":"H ] [","id":8},{"name":"I","id":')
put("radio_answers", "seed-odd", b'{"name":"a\\\\","id": \t-99999999999,"x":{"y":"}"}}\x00{"after":"nul"}')

put("radio_playlist", "seed-pls",
    b"[Playlist]\r\nNumberOfEntries=3\r\nFILE1= http://a/One.mp3 \r\nTitle1=One\r\nFile2=http://a/2\r\n"
    b"File3=http://a/x.pls\r\nTitle3=Nested\r\nFile25=http://a/25\r\n")
put("radio_playlist", "seed-m3u",
    b"#EXTM3U\n#EXTINF:-1,  Jazz, Radio\n\nhttp://a/jazz\n#EXTINF:0,\nhttps://a/b.m3u8?t=1\nnot a url\n"
    b"#extinf:0,lower\nhttp://a/caf\xc3\xa9\n")
put("radio_playlist", "seed-pls-blank-first", b"[playlist]\nFile1=\nFile2=http://a/two\nhttp://a/line\n")
# Found by the fuzzer: a zero byte inside a value (the client ends the body there).
put("radio_playlist", "seed-nul-in-value", b"[playlist]\nFile}}}}}}}}1=\nFile2=\0\0\0\0http://a/two\nhttp://a/line\n")

# INI profiles: the first byte picks the buffer size --------------------------------------

put("profile", "seed-plain.ini", b"\xff" + b"; comment\n[Main]\nVolume = 50\nName=\"  spaced  \"\nHex=0x1F\n"
    b"\n[Other]\nKey=Value\n[main]\nVolume=99\n")
put("profile", "seed-crlf-bom.ini", b"\x03" + b"\xef\xbb\xbf[A]\r\nk=v\r\n[B]\r\nlist=1\r\nother line\r\n")
put("profile", "seed-utf16.ini", b"\xff" + b"\xff\xfe" + "[Sec]\r\nKey=Wert \u00e4\r\n".encode("utf-16-le"))
put("profile", "seed-no-newline.ini", b"\x00" + b"[S]\nk='q'\nn=-12abc")
# Found by the fuzzer: a key name that starts with a CR and holds a zero byte.
put("profile", "seed-key-with-cr-and-zero.ini", bytes.fromhex("03efbbbf5b415d0a0d2bf2f2f2f2f2f2f2f2f2f2f253006b3d425b0d5d"))

# Podcast feeds, iTunes answers and OPML files ------------------------------------------

put("podcast_feed", "seed-rss",
    b'<?xml version="1.0"?><rss><channel><title><![CDATA[A &amp; B]]></title>'
    b'<item><title>It&#8217;s &#x1F600;</title><description><![CDATA[<p>x<br/>y</p>]]></description>'
    b'<pubDate>Mon</pubDate><enclosure url="http://a/1.mp3?x=1&amp;y=2"/></item>'
    b"<item><title>Two</title><enclosure type='audio/mpeg' url='http://a/2.mp3'/></item>"
    b'<item><title>No audio</title></item></channel></rss>')
put("podcast_feed", "seed-odd",
    b'<channel><items/><item><title>x<![CDATA[y]]>z</title><enclosure url="open</item>'
    b'<item><title/><enclosure url = "u" /><item><title>&#0;&#xD800;&#;&amp</title>\x00<item>')
put("episode_files", "seed-rss",
    b'<rss><channel><title>Talk: Show?</title><item><title>Show: Part 1?...</title>'
    b'<pubDate>Tue, 05 Mar 2024 10:00:00 GMT</pubDate><description>&lt;p&gt;Tom &amp;amp; Jerry&lt;/p&gt;</description>'
    b'<enclosure url="https://cdn.example/get?id=5#x"/></item>'
    b'<item><title>. . .</title><enclosure url="https://cdn.example/a.b/ep.m4a?x=1"/></item></channel></rss>')
put("episode_files", "seed-long", b'<rss><item><title>' + ("\u65e5".encode("utf-8") * 200) + b'</title>'
    b'<description>' + b'&lt;' * 300 + b'</description><enclosure url="http://h/' + b'.' * 50 + b'"/></item></rss>')
put("itunes_answer", "seed-results",
    b'{"resultCount":2,"results":[{"collectionName":"Rock \\u0026 Roll","artistName":"A\\"B",'
    b'"feedUrl":"https:\\/\\/f.example\\/r.xml","genres":["Music"],"trackCount":3},'
    b'{"collectionName":"No feed","extra":{"feedUrl":"inner"}}]}')
put("itunes_answer", "seed-cut", b'[[{"collectionName":"\\ud83c\\udfb5","feedUrl":"u"},{"collectionName":"C","feedUrl":"v')
put("opml", "seed-foreign",
    b'\xef\xbb\xbf<?xml version="1.0"?><opml version="1.0"><body><outline text="News &amp; More">'
    b'<outline type="rss" text="Tom &amp; Jerry&apos;s" xmlUrl="http://f.example/a.xml?x=1&amp;y=2"/>'
    b"<outline type='rss' title='a > b' xmlurl='http://f.example/b.xml'></outline></outline>"
    b'<outline text="open xmlUrl="u"></body></opml>')
put("opml", "seed-export",
    b'\xef\xbb\xbf<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n'
    b'    <title>Sorvelin Podcast Subscriptions</title>\n  </head>\n  <body>\n'
    b'    <outline type="rss" text="&lt;A&gt; &quot;&#233;&quot;" xmlUrl="http://f.example/c.xml"/>\n'
    b'  </body>\n</opml>\n')

# Hand-off records: the first byte picks the reader ------------------------------------------

MAGIC = 0x31575653


def request(kind, body=b"", token=b"", size=None):
    return struct.pack("=IIQQQQ", MAGIC, kind, 1, 2, len(body) if size is None else size, len(token)) + body + token


def answer(kind, body=b"", result=1, size=None):
    return struct.pack("=IIqQ", MAGIC, kind, result, len(body) if size is None else size) + body


put("ipc_record", "seed-copydata", b"\x01" + request(1, "/music/a.mp3".encode("utf-16-le"), b"token"))
put("ipc_record", "seed-get-title", b"\x01" + request(2))
put("ipc_record", "seed-answer-title", b"\x02" + answer(2, b"Sorvelin"))
put("ipc_record", "seed-answer-copydata", b"\x04" + answer(1))
# A size of 16 MiB announced and a few bytes sent: the buffer was made whole first.
put("ipc_record", "regress-request-size-unbacked", b"\x01" + request(1, b"abc", size=16 << 20))
put("ipc_record", "regress-answer-size-unbacked", b"\x02" + answer(2, b"abc", size=16 << 20))


# yt-dlp's listing lines and the video service's Data API answers ----------------------

put("youtube_answers", "seed-ytdlp-lines",
    b'WARNING: [youtube] odd\n{"id": "abc", "title": "Say \\"hi\\"\\nnow", "channel": "C", "duration": 225.0}\r\n'
    b'{"id": "x2", "fulltitle": "T", "duration_string": "1:02:03"}\n{"id": "no-title"}\n\n{')
put("youtube_answers", "seed-api-page",
    b'{"nextPageToken": "CBkQAA", "items": [{"id": {"videoId": "v1"}, "snippet": {"title": "One", '
    b'"channelTitle": "Chan"}}, {"id": {"videoId": "v2"}, "snippet": {"channelTitle": "No title"}}, '
    b'{"id": {"videoId": "v3"}, "snippet": {"title": "Three\\\\", "channelTitle": "C3"}}]}')
put("youtube_answers", "seed-links",
    b'https://www.youtube.com/watch?v=abc&list=PL1#x https://youtu.be/q?t=1 /channel/ /@a "items" "videoId":')
put("youtube_answers", "seed-odd",
    b'"videoId":"videoId":"snippet":"title":\\"\x00"items""duration": 1e999 "duration": -3 \xff\xfe')


# HRTF data files of each version: five rings of four directions, eight taps ---------------

def mhr(version, channels=1, bits=24, rings=5, azimuths=4, length=8):
    out = b"MinPHR0%d" % version + struct.pack("<I", 44100)
    if version == 1:
        out += bytes([length])
    else:
        if version == 2:
            out += bytes([0 if bits == 16 else 1])
        out += bytes([channels - 1, length, 1]) + struct.pack("<H", 1000)
    out += bytes([rings]) + bytes([azimuths] * rings)
    directions = rings * azimuths
    width = 2 if version == 1 or bits == 16 else 3
    for d in range(directions):
        for k in range(length):
            for c in range(channels):
                value = ((d * 7 + k * 3 + c * 5) % 41 - 20) << (8 * width - 7)
                out += (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
    out += bytes((d + c * 3) % 20 for d in range(directions) for c in range(channels))
    return out


put("hrtf_mhr", "seed-v1", mhr(1, bits=16))
put("hrtf_mhr", "seed-v2-mono16", mhr(2, 1, 16))
put("hrtf_mhr", "seed-v2-stereo24", mhr(2, 2, 24))
put("hrtf_mhr", "seed-v3-stereo", mhr(3, 2))

# Impulse responses: a float WAV with two taps, a 16-bit mono one, a header without data.

def wav(samples, channels, rate, fmt=3, bits=32):
    if fmt == 3:
        data = b"".join(struct.pack("<f", s) for s in samples)
    else:
        data = b"".join(struct.pack("<h", int(s * 32767)) for s in samples)
    block = channels * bits // 8
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, fmt, channels, rate, rate * block, block, bits) +
            b"data" + struct.pack("<I", len(data)) + data)


put("convolution_ir", "seed-two-taps", wav([1.0, 1.0] + [0.0] * 2000 + [0.5, 0.5], 2, 44100))
put("convolution_ir", "seed-mono-16bit", wav([0.9] + [0.0] * 1500 + [-0.4], 1, 22050, fmt=1, bits=16))
put("convolution_ir", "seed-no-data", wav([], 2, 44100))


# The release feed's answer, yt-dlp's release record -----------------------------------

def release(tag=b"v1.4.0", body=b"**Version:** 1.4.0\\n\\nBuilt from commit 0123abcd4567.", assets=None):
    assets = assets if assets is not None else [
        (b"Sorvelin-1.4.0-windows-x64.zip", b"https://example.org/w.zip"),
        (b"Sorvelin-1.4.0-linux-x86_64.tar.gz", b"https://example.org/x86.tar.gz"),
        (b"Sorvelin-1.4.0-linux-aarch64.tar.xz", b"https://example.org/arm.tar.xz"),
        (b"Sorvelin-1.4.0.zip", b"https://example.org/any.zip"),
    ]
    listed = b", ".join(b'{"name": "%s", "size": 12, "browser_download_url": "%s"}' % a for a in assets)
    return b'{"tag_name": "%s", "name": "R {x}", "body": "%s", "assets": [%s]}' % (tag, body, listed)


put("release_feed", "seed-two-releases", b"[" + release() + b", " + release(b"v1.3.0") + b"]")
put("release_feed", "seed-tag-only", b'[{"tag_name": "V2.0", "assets": [{"name": "s.tar.gz", '
    b'"browser_download_url": "https://e/s.tar.gz"}]}]')
put("release_feed", "seed-no-linux", b"[" + release(assets=[(b"s-macos.zip", b"https://e/m.zip")]) + b"]")
put("release_feed", "seed-empty-list", b"[]")
put("release_feed", "seed-empty", b"")
put("release_feed", "seed-cut", (b"[" + release())[:150])
put("release_feed", "seed-odd", b'[{"body": "commit \\" **Version:** 99999999999999999999999.9", "tag_name": "\\\\", '
    b'"assets": [{"name"}, {"browser_download_url": "u"} { [ ] ] \xff\xfe\x00"name": "LINUX-ARM64.ZIP"')
put("release_feed", "seed-long-commit", b'[{"body": "commit ' + b"a" * 20000 + b'"}]')

# A long run of hex digits after "commit ", or of digits after the Version line,
# overflowed the stack of the pattern matcher that read them.
put("release_feed", "regress-commit-long-run", b'[{"body": "Built from commit ' + b"0a" * 24000 + b'"}]')
put("release_feed", "regress-version-long-run", b'[{"body": "**Version:** ' + b"1." * 24000 + b'"}]')

put("ytdlp_release", "seed-record", b'{"url": "x", "tag_name": "2025.01.15", "name": "yt-dlp 2025.01.15"}')
put("ytdlp_release", "seed-blanks", b'{"name" : "tag_name", "tag_name"\r\n:\t"2024.12.06"}')
put("ytdlp_release", "seed-cut", b'{"tag_name": "2024')
put("ytdlp_release", "seed-empty", b"")
put("ytdlp_release", "seed-odd", b'"tag_name""tag_name":3 "tag_name": "\\"\x00\xff"')


# The update archive: a good one, one with the program in a folder, and bad ones --------

def tar_gz(members):
    import gzip
    import io
    import tarfile
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, kind, extra in members:
            info = tarfile.TarInfo(name)
            info.mtime = 0
            if kind == "file":
                info.size = len(extra)
                info.mode = 0o755
                tar.addfile(info, io.BytesIO(extra))
            else:
                info.type = {"dir": tarfile.DIRTYPE, "sym": tarfile.SYMTYPE, "hard": tarfile.LNKTYPE,
                             "fifo": tarfile.FIFOTYPE}[kind]
                info.linkname = extra or ""
                tar.addfile(info)
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", mtime=0) as z:
        z.write(raw.getvalue())
    return out.getvalue()


def zip_file(members):
    import io
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in members:
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data)
    return out.getvalue()


put("update_archive", "seed-good.tar.gz", tar_gz([("sorvelin", "file", b"#!/bin/sh\n"), ("lib/a.so", "file", b"x")]))
put("update_archive", "seed-in-folder.tar.gz", tar_gz([("Sorvelin-1.4/", "dir", None),
                                                       ("Sorvelin-1.4/sorvelin", "file", b"#!/bin/sh\n"),
                                                       ("Sorvelin-1.4/lib", "sym", "../Sorvelin-1.4/l")]))
put("update_archive", "seed-dotdot.tar.gz", tar_gz([("sorvelin", "file", b"x"), ("../x", "file", b"y")]))
put("update_archive", "seed-links-out.tar.gz", tar_gz([("sorvelin", "file", b"x"), ("l", "sym", "../../etc"),
                                                       ("h", "hard", "/etc/passwd"), ("p", "fifo", None)]))
put("update_archive", "seed-good.zip", zip_file([("app/", b""), ("app/sorvelin", b"#!/bin/sh\n")]))
put("update_archive", "seed-cut.tar.gz", tar_gz([("sorvelin", "file", b"z" * 3000)])[:60])
put("update_archive", "seed-empty", b"")
put("update_archive", "seed-odd", b"\x1f\x8b\x08\x00\xff\xff\xff\xff\x00\x03PK\x03\x04" + b"\xff" * 40)


# The desktop's defaults list ------------------------------------------------------------

put("mimeapps", "seed-list", b"[Added Associations]\naudio/mpeg=vlc.desktop;\n\n[Default Applications]\n"
    b"audio/mpeg=vlc.desktop;sorvelin.desktop;\n# kept\naudio/flac = a.desktop ; ;b.desktop\r\n\n[Removed]\nx=y\n")
put("mimeapps", "seed-no-section", b"[Added Associations]\naudio/flac=a.desktop;")
put("mimeapps", "seed-twice", b"[Default Applications]\naudio/mpeg=\n[Default Applications]\naudio/mpeg=z.desktop\n"
    b"  [Default Applications]  \naudio/flac=sorvelin.desktop;sorvelin.desktop;\n")
put("mimeapps", "seed-empty", b"")
put("mimeapps", "seed-odd", b"\n\n[Default Applications\naudio/mpeg==;=\x00\xff;\r\r\n[\n=\n;;;")


# The [Hotkeys] bindings of the settings file ---------------------------------------------

put("hotkeys", "seed-bindings", b"[Hotkeys]\r\nEnabled=1\r\nCount=3\r\nHotkey0=3,112,0\r\nHotkey1=6,80,38\r\n"
    b"Hotkey2=1,65,39\r\n[Other]\r\nHotkey3=1,1,1\r\n")
put("hotkeys", "seed-odd", b"[Hotkeys]\nCount=4\nHotkey0=-1,-1,-1\nHotkey1=99999999999999999999,1,2\n"
    b"Hotkey2=1 , 2 ,3junk\nHotkey3=\xff\x00,1\n")
# A Count of 2^31-1 read the settings file once for each number up to it.
put("hotkeys", "regress-count-unbacked", b"[Hotkeys]\nCount=2147483647\nHotkey0=1,2,3\n")
# And a huge number of one key read the file once for each number below it.
put("hotkeys", "regress-number-huge", b"[Hotkeys]\nCount=2147483647\xcd\nHotkey74836470=1,2,3\n")
put("hotkeys", "seed-empty", b"")


# A speech server's replies (the first byte sets the size of the pieces they come in) ----

put("ssip_reply", "seed-replies", b"\x03208 OK CLIENT NAME SET\r\n230 OK RECEIVING DATA\r\n225-17\r\n"
    b"225 OK MESSAGE QUEUED\r\n701-17\r\n701 BEGIN\r\n213 OK CANCELED\r\n")
put("ssip_reply", "seed-odd", b"\x00\r\n20\r\n2x5 what\r\n\r\r\n999-\r\n-\r\n000 \r\n225")


def main():
    for (target, name), data in sorted(files.items()):
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{len(files)} inputs written under {CORPUS}", file=sys.stderr)


if __name__ == "__main__":
    main()
