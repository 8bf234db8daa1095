#!/usr/bin/python3
"""Makes the test media with ffmpeg's lavfi test sources.

    make_media.py --out DIR      generate into DIR (created; must be empty)
    make_media.py --cache DIR    make sure DIR holds a finished set for this
                                 version of the script, generating it once
                                 under a lock; prints "MEDIA <folder>"

From Python: make_media.ensure_media(cache_dir=None) returns the folder.
Without a cache_dir it uses $ORVANE_MEDIA_CACHE, else <build>/fixture-media
next to the bundle named by $ORVANE_BUNDLE_DIR.

The set (paths relative to the folder; manifest.json describes every item
with its path, size and properties, and lists what was skipped and why):
  progressive.mp4               H.264 + AAC, 320x180, 4 s, moov first
  dash/video-h264-180.mp4       fragmented MP4, video only, a top-level sidx,
  dash/video-h264-90.mp4        one fragment per 2 s keyframe interval, 12 s
  dash/audio-aac-en.mp4         fragmented MP4, audio only (English tag)
  dash/audio-aac-de.mp4         the same with another tone (German tag)
  dash/video-av1-180.mp4        AV1, when ffmpeg here has an AV1 encoder
  dash/audio-opus-en.mp4        Opus, when ffmpeg here has libopus
  codecs/hevc-hvc1.mp4          HEVC (sample entry hvc1) + AAC, 320x180, 2 s
  codecs/hevc-hev1.mp4          HEVC (sample entry hev1) + AAC, 320x180, 2 s
  codecs/vp9.mp4                VP9 + AAC, 320x180, 2 s
  codecs/av1.mp4                AV1 + AAC, 320x180, 2 s (each of these four
                                only when ffmpeg here has the encoder)
  codecs/pcm.mkv                H.264 + 16-bit PCM in Matroska, 4 s: sound
                                that an MP4 file cannot hold
  hls/master.m3u8               HLS VOD: two video variants sharing one audio
                                group with English and German renditions,
                                2 s MPEG-TS segments, 6 s
  hls/live/seg-NNN.ts           40 s of 2 s MPEG-TS segments (160x90 H.264 +
                                AAC) with continuous timestamps, for the
                                fixture server's sliding live window
  captions/en.vtt               WebVTT cues
  captions/segmented/index.m3u8 the same cues as a WebVTT segment playlist
  archive/long.mp4              H.264 + AAC (a tone), 64x36 at 15 fps, 596 s: a
                                4 s piece encoded once and repeated by stream
                                copy, so the length costs next to nothing
  captions/talk-LANG.vtt        WebVTT in English, German and French, one cue
                                every 16 s over 400 s, so each cue starts a
                                transcript paragraph of its own
  run/hls/hls_variant/master.m3u8  the self-test's video, 1830 s: HLS VOD with
                                two H.264 variants (128x72, 64x36) and English
                                and German AAC renditions, 10 s segments
  run/dash/video-h264-72.mp4    the same as DASH tracks with a sidx: H.264,
  run/dash/video-av1-72.mp4     AV1 (when ffmpeg here has an encoder), AAC in
  run/dash/audio-aac-LANG.mp4   English and German
  run/storyboard.jpg            a 5x5 sprite sheet of 48x27 tiles
  queue/hls_variant/master.m3u8 a 19 s video in the same HLS form
  run/live/seg-NNNN.ts          20 minutes of 2 s MPEG-TS segments (64x36 +
                                AAC) with continuous timestamps: a live
                                window sliding over them meets no
                                discontinuity for as long as a run lasts
  All of the self-test's media is 15 fps and made of a 10 s piece per
  track, encoded once and repeated by stream copy.

Generation is the set's whole cost; it is kept to a few seconds on two cores
(small frames, short durations, the fastest encoder presets).
"""

import argparse
import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

FFMPEG = "/usr/bin/ffmpeg"
FPS = 25
DASH_SECONDS = 12
DASH_KEYFRAME_SECONDS = 2
HLS_SECONDS = 6
LIVE_SECONDS = 40
LIVE_SEGMENT_SECONDS = 2

CUES = [
    (1.0, 2.5, "First cue"),
    (3.0, 4.5, "<c.yellow>Second</c> cue &amp; more"),
    (7.0, 8.5, "Third cue"),
    (9.0, 11.0, "Fourth cue\non two lines"),
]


class MediaError(RuntimeError):
    pass


def script_digest():
    with open(os.path.abspath(__file__), "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def ffmpeg(*args):
    command = [FFMPEG, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *args]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise MediaError("ffmpeg failed (%d): %s\n%s" % (
            result.returncode, " ".join(command), result.stderr.decode("utf-8", "replace")))


def available_encoders():
    output = subprocess.run([FFMPEG, "-hide_banner", "-encoders"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, check=True).stdout.decode("utf-8", "replace")
    names = set()
    for line in output.splitlines():
        fields = line.split()
        if len(fields) >= 2 and len(fields[0]) == 6 and fields[0][0] in "VAS":
            names.add(fields[1])
    return names


def video_source(width, height, seconds):
    return ["-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=%d:duration=%d" % (width, height, FPS, seconds)]


def tone_source(frequency, seconds, rate=44100):
    return ["-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=%d:duration=%d" % (frequency, rate, seconds)]


H264 = ["-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-crf", "30",
        "-pix_fmt", "yuv420p", "-sc_threshold", "0"]
# skip_trailer: no mfra box after the last fragment, as on the site.
DASH_MUX = ["-movflags", "dash+global_sidx+skip_trailer", "-f", "mp4"]


def keyframes_every(seconds):
    return ["-g", str(FPS * seconds), "-keyint_min", str(FPS * seconds)]


def make_progressive(out, items):
    path = "progressive.mp4"
    ffmpeg(*video_source(320, 180, 4), *tone_source(440, 4), *H264, *keyframes_every(1),
           "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart",
           os.path.join(out, path))
    items["progressive"] = {"path": path, "video_codec": "h264", "audio_codec": "aac",
                            "width": 320, "height": 180, "duration": 4.0}


def make_dash(out, items, skipped, encoders):
    os.makedirs(os.path.join(out, "dash"))
    for width, height in ((320, 180), (160, 90)):
        path = "dash/video-h264-%d.mp4" % height
        ffmpeg(*video_source(width, height, DASH_SECONDS), *H264,
               *keyframes_every(DASH_KEYFRAME_SECONDS), "-an", *DASH_MUX, os.path.join(out, path))
        items["dash_video_h264_%d" % height] = {
            "path": path, "kind": "video", "codec": "h264", "width": width, "height": height,
            "duration": float(DASH_SECONDS), "segment_duration": float(DASH_KEYFRAME_SECONDS)}
    for language, tag, frequency in (("en", "eng", 440), ("de", "deu", 660)):
        path = "dash/audio-aac-%s.mp4" % language
        ffmpeg(*tone_source(frequency, DASH_SECONDS), "-c:a", "aac", "-b:a", "64k",
               "-metadata:s:a:0", "language=" + tag,
               "-frag_duration", str(DASH_KEYFRAME_SECONDS * 1000000), *DASH_MUX,
               os.path.join(out, path))
        items["dash_audio_aac_" + language] = {
            "path": path, "kind": "audio", "codec": "aac", "language": language,
            "duration": float(DASH_SECONDS), "segment_duration": float(DASH_KEYFRAME_SECONDS)}

    av1 = None
    if "libsvtav1" in encoders:
        av1 = ["-c:v", "libsvtav1", "-preset", "12"]
    elif "libaom-av1" in encoders:
        av1 = ["-c:v", "libaom-av1", "-usage", "realtime", "-cpu-used", "8"]
    if av1:
        path = "dash/video-av1-180.mp4"
        ffmpeg(*video_source(320, 180, DASH_SECONDS), *av1, "-pix_fmt", "yuv420p",
               *keyframes_every(DASH_KEYFRAME_SECONDS), "-an", *DASH_MUX, os.path.join(out, path))
        items["dash_video_av1_180"] = {
            "path": path, "kind": "video", "codec": "av1", "width": 320, "height": 180,
            "duration": float(DASH_SECONDS), "segment_duration": float(DASH_KEYFRAME_SECONDS)}
    else:
        skipped["dash_video_av1_180"] = "ffmpeg here has no AV1 encoder"
    if "libopus" in encoders:
        path = "dash/audio-opus-en.mp4"
        ffmpeg(*tone_source(440, DASH_SECONDS, rate=48000), "-c:a", "libopus", "-b:a", "48k",
               "-metadata:s:a:0", "language=eng",
               "-frag_duration", str(DASH_KEYFRAME_SECONDS * 1000000), *DASH_MUX,
               os.path.join(out, path))
        items["dash_audio_opus_en"] = {
            "path": path, "kind": "audio", "codec": "opus", "language": "en",
            "duration": float(DASH_SECONDS), "segment_duration": float(DASH_KEYFRAME_SECONDS)}
    else:
        skipped["dash_audio_opus_en"] = "ffmpeg here has no libopus"


CODEC_SECONDS = 2


def make_codecs(out, items, skipped, encoders):
    os.makedirs(os.path.join(out, "codecs"))
    kinds = (
        ("codec_hevc_hvc1", "hevc-hvc1.mp4", "libx265", "hevc",
         ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
          "-tag:v", "hvc1"]),
        ("codec_hevc_hev1", "hevc-hev1.mp4", "libx265", "hevc",
         ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
          "-tag:v", "hev1"]),
        ("codec_vp9", "vp9.mp4", "libvpx-vp9", "vp9",
         ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "200k"]),
        ("codec_av1", "av1.mp4", "libsvtav1", "av1", ["-c:v", "libsvtav1", "-preset", "12"]),
    )
    for name, file, encoder, codec, arguments in kinds:
        if encoder not in encoders:
            skipped[name] = "ffmpeg here has no " + encoder
            continue
        path = "codecs/" + file
        ffmpeg(*video_source(320, 180, CODEC_SECONDS), *tone_source(440, CODEC_SECONDS),
               *arguments, "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-shortest",
               "-f", "mp4", os.path.join(out, path))
        items[name] = {"path": path, "video_codec": codec, "audio_codec": "aac",
                       "width": 320, "height": 180, "duration": float(CODEC_SECONDS)}
    path = "codecs/pcm.mkv"
    ffmpeg(*video_source(320, 180, 4), *tone_source(440, 4), *H264, *keyframes_every(1),
           "-c:a", "pcm_s16le", "-shortest", "-f", "matroska", os.path.join(out, path))
    items["pcm_matroska"] = {"path": path, "video_codec": "h264", "audio_codec": "pcm_s16le",
                             "width": 320, "height": 180, "duration": 4.0}


def make_hls(out, items):
    folder = os.path.join(out, "hls")
    os.makedirs(folder)
    ffmpeg(*video_source(320, 180, HLS_SECONDS), *tone_source(440, HLS_SECONDS),
           *tone_source(660, HLS_SECONDS),
           "-filter_complex", "[0:v]split=2[big][small0];[small0]scale=160:90[small]",
           "-map", "[big]", "-map", "[small]", "-map", "1:a", "-map", "2:a",
           *H264, *keyframes_every(2), "-b:v:0", "300k", "-b:v:1", "120k",
           "-c:a", "aac", "-b:a", "64k",
           "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
           "-hls_segment_filename", os.path.join(folder, "%v", "seg-%03d.ts"),
           "-master_pl_name", "master.m3u8",
           "-var_stream_map",
           "v:0,agroup:audio,name:video-180 v:1,agroup:audio,name:video-90 "
           "a:0,agroup:audio,language:en,name:audio-en,default:yes "
           "a:1,agroup:audio,language:de,name:audio-de",
           os.path.join(folder, "%v", "index.m3u8"))
    items["hls_master"] = {
        "path": "hls/master.m3u8",
        "variants": [{"uri": "video-180/index.m3u8", "width": 320, "height": 180},
                     {"uri": "video-90/index.m3u8", "width": 160, "height": 90}],
        "audio": [{"uri": "audio-en/index.m3u8", "language": "en", "default": True},
                  {"uri": "audio-de/index.m3u8", "language": "de", "default": False}],
        "duration": float(HLS_SECONDS)}


def make_hls_live(out, items):
    folder = os.path.join(out, "hls", "live")
    os.makedirs(folder)
    ffmpeg(*video_source(160, 90, LIVE_SECONDS), *tone_source(440, LIVE_SECONDS),
           *H264, *keyframes_every(LIVE_SEGMENT_SECONDS), "-b:v", "100k",
           "-c:a", "aac", "-b:a", "48k",
           "-f", "hls", "-hls_time", str(LIVE_SEGMENT_SECONDS), "-hls_list_size", "0",
           "-hls_segment_filename", os.path.join(folder, "seg-%03d.ts"),
           os.path.join(folder, "all.m3u8"))
    segments = sorted(name for name in os.listdir(folder) if name.endswith(".ts"))
    items["hls_live"] = {
        "path": "hls/live/all.m3u8",
        "segments": ["hls/live/" + name for name in segments],
        "segment_duration": float(LIVE_SEGMENT_SECONDS), "width": 160, "height": 90,
        "codecs": "avc1.42c00c,mp4a.40.2", "duration": float(LIVE_SECONDS)}


def vtt_time(seconds):
    whole = int(seconds)
    return "%02d:%02d:%02d.%03d" % (whole // 3600, whole // 60 % 60, whole % 60,
                                    round((seconds - whole) * 1000))


def vtt_text(cues):
    blocks = ["WEBVTT\n"]
    for start, end, text in cues:
        blocks.append("%s --> %s\n%s\n" % (vtt_time(start), vtt_time(end), text))
    return "\n".join(blocks)


def make_captions(out, items):
    folder = os.path.join(out, "captions", "segmented")
    os.makedirs(folder)
    with open(os.path.join(out, "captions", "en.vtt"), "w", encoding="utf-8") as handle:
        handle.write(vtt_text(CUES))
    segment_seconds = 6
    playlist = ["#EXTM3U", "#EXT-X-VERSION:3",
                "#EXT-X-TARGETDURATION:%d" % segment_seconds, "#EXT-X-PLAYLIST-TYPE:VOD"]
    segments = []
    for index in range(2):
        low, high = index * segment_seconds, (index + 1) * segment_seconds
        name = "seg-%d.vtt" % index
        with open(os.path.join(folder, name), "w", encoding="utf-8") as handle:
            handle.write(vtt_text([c for c in CUES if low <= c[0] < high]))
        playlist += ["#EXTINF:%d.000," % segment_seconds, name]
        segments.append(name)
    playlist.append("#EXT-X-ENDLIST")
    with open(os.path.join(folder, "index.m3u8"), "w", encoding="utf-8") as handle:
        handle.write("\n".join(playlist) + "\n")
    cues = [{"start": s, "end": e, "text": t} for s, e, t in CUES]
    items["vtt"] = {"path": "captions/en.vtt", "language": "en", "cues": cues}
    items["vtt_segmented"] = {"path": "captions/segmented/index.m3u8", "language": "en",
                              "segments": segments, "cues": cues}


ARCHIVE_SECONDS = 596
ARCHIVE_FPS = 15
TALK_LANGUAGES = (("en", "Talk line"), ("de", "Vortragszeile"), ("fr", "Ligne du discours"))
TALK_CUE_SPACING = 16
TALK_SECONDS = 400


def make_archive(out, items):
    folder = os.path.join(out, "archive")
    os.makedirs(folder)
    piece = os.path.join(folder, "piece.mp4")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x36:rate=%d:duration=4" % ARCHIVE_FPS,
           *tone_source(440, 4, rate=22050), *H264, "-g", str(2 * ARCHIVE_FPS),
           "-keyint_min", str(2 * ARCHIVE_FPS), "-c:a", "aac", "-b:a", "32k", "-ac", "1",
           "-shortest", piece)
    ffmpeg("-stream_loop", "-1", "-i", piece, "-c", "copy", "-t", str(ARCHIVE_SECONDS),
           "-movflags", "+faststart", os.path.join(folder, "long.mp4"))
    os.remove(piece)
    items["archive_long"] = {"path": "archive/long.mp4", "video_codec": "h264",
                             "audio_codec": "aac", "width": 64, "height": 36,
                             "fps": ARCHIVE_FPS, "duration": float(ARCHIVE_SECONDS)}


def make_talk_captions(out, items):
    for language, words in TALK_LANGUAGES:
        cues = [(float(start), start + 3.0, "%s %d" % (words, start // TALK_CUE_SPACING + 1))
                for start in range(1, TALK_SECONDS, TALK_CUE_SPACING)]
        path = "captions/talk-%s.vtt" % language
        with open(os.path.join(out, path), "w", encoding="utf-8") as handle:
            handle.write(vtt_text(cues))
        items["talk_vtt_" + language] = {"path": path, "language": language,
                                         "cues": len(cues)}


RUN_SECONDS = 1830
QUEUE_SECONDS = 19
RUN_PROGRESSIVE_SECONDS = 7200
RUN_LIVE_SECONDS = 1200
RUN_FPS = 15
RUN_PIECE_SECONDS = 10
RUN_SEGMENT_SECONDS = 10
RUN_SIZES = ((128, 72), (64, 36))
RUN_LANGUAGES = (("en", "eng", 440), ("de", "deu", 660))


def run_pieces(folder, encoders):
    """The 10 s pieces every self-test track repeats: H.264 per size, AV1
    when it can be made, AAC per language."""
    pieces = {}
    for width, height in RUN_SIZES:
        path = os.path.join(folder, "piece-h264-%d.mp4" % height)
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=%d:duration=%d" % (
                   width, height, RUN_FPS, RUN_PIECE_SECONDS),
               *H264, "-g", str(2 * RUN_FPS), "-keyint_min", str(2 * RUN_FPS), "-an", path)
        pieces["h264-%d" % height] = path
    if "libsvtav1" in encoders:
        path = os.path.join(folder, "piece-av1.mp4")
        width, height = RUN_SIZES[0]
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=%d:duration=%d" % (
                   width, height, RUN_FPS, RUN_PIECE_SECONDS),
               "-c:v", "libsvtav1", "-preset", "12", "-pix_fmt", "yuv420p",
               "-g", str(2 * RUN_FPS), "-an", path)
        pieces["av1"] = path
    for language, tag, frequency in RUN_LANGUAGES:
        path = os.path.join(folder, "piece-aac-%s.m4a" % language)
        ffmpeg(*tone_source(frequency, RUN_PIECE_SECONDS, rate=22050), "-c:a", "aac",
               "-b:a", "32k", "-ac", "1", "-metadata:s:a:0", "language=" + tag, path)
        pieces["aac-" + language] = path
    return pieces


def looped(piece):
    return ["-stream_loop", "-1", "-i", piece]


def make_looped_hls(folder, pieces, seconds):
    """An HLS VOD set of the pieces, seconds long, in folder/hls_variant."""
    out = os.path.join(folder, "hls_variant")
    os.makedirs(out)
    inputs = []
    for key in ("h264-%d" % RUN_SIZES[0][1], "h264-%d" % RUN_SIZES[1][1], "aac-en", "aac-de"):
        inputs += looped(pieces[key])
    ffmpeg(*inputs, "-map", "0:v", "-map", "1:v", "-map", "2:a", "-map", "3:a", "-c", "copy",
           "-t", str(seconds), "-f", "hls", "-hls_time", str(RUN_SEGMENT_SECONDS),
           "-hls_playlist_type", "vod",
           "-hls_segment_filename", os.path.join(out, "%v", "seg-%04d.ts"),
           "-master_pl_name", "master.m3u8",
           "-var_stream_map",
           "v:0,agroup:audio,name:video-%d v:1,agroup:audio,name:video-%d "
           "a:0,agroup:audio,language:en,name:audio-en,default:yes "
           "a:1,agroup:audio,language:de,name:audio-de" % (RUN_SIZES[0][1], RUN_SIZES[1][1]),
           os.path.join(out, "%v", "index.m3u8"))


def make_run_video(out, items, skipped, encoders):
    folder = os.path.join(out, "run")
    os.makedirs(os.path.join(folder, "dash"))
    work = os.path.join(out, "run-pieces")
    os.makedirs(work)
    pieces = run_pieces(work, encoders)
    make_looped_hls(os.path.join(folder, "hls"), pieces, RUN_SECONDS)
    width, height = RUN_SIZES[0]
    items["run_hls"] = {"path": "run/hls/hls_variant/master.m3u8",
                        "duration": float(RUN_SECONDS), "width": width, "height": height}
    tracks = [("run_dash_h264", "run/dash/video-h264-%d.mp4" % height, "h264-%d" % height)]
    if "av1" in pieces:
        tracks.append(("run_dash_av1", "run/dash/video-av1-%d.mp4" % height, "av1"))
    else:
        skipped["run_dash_av1"] = "ffmpeg here has no SVT-AV1 encoder"
    for language, _, _ in RUN_LANGUAGES:
        tracks.append(("run_dash_aac_" + language, "run/dash/audio-aac-%s.mp4" % language,
                       "aac-" + language))
    for name, path, piece in tracks:
        ffmpeg(*looped(pieces[piece]), "-c", "copy", "-t", str(RUN_SECONDS),
               "-frag_duration", str(RUN_SEGMENT_SECONDS * 1000000), *DASH_MUX,
               os.path.join(out, path))
        items[name] = {"path": path, "duration": float(RUN_SECONDS)}
        if not piece.startswith("aac"):
            items[name].update(width=width, height=height, fps=RUN_FPS)
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=240x135:rate=1:duration=25",
           "-vf", "scale=48:27,tile=5x5", "-frames:v", "1", "-q:v", "5",
           os.path.join(folder, "storyboard.jpg"))
    items["run_storyboard"] = {"path": "run/storyboard.jpg", "tile_width": 48,
                               "tile_height": 27, "rows": 5, "columns": 5}
    live = os.path.join(folder, "live")
    os.makedirs(live)
    ffmpeg(*looped(pieces["h264-%d" % RUN_SIZES[1][1]]), *looped(pieces["aac-en"]),
           "-map", "0:v", "-map", "1:a", "-c", "copy", "-t", str(RUN_LIVE_SECONDS),
           "-f", "hls", "-hls_time", "2", "-hls_list_size", "0",
           "-hls_segment_filename", os.path.join(live, "seg-%04d.ts"),
           os.path.join(live, "all.m3u8"))
    items["run_live"] = {
        "path": "run/live/all.m3u8",
        "segments": ["run/live/" + name for name in sorted(os.listdir(live))
                     if name.endswith(".ts")],
        "segment_duration": 2.0, "duration": float(RUN_LIVE_SECONDS)}
    # One file of both tracks, two hours long: a video whose size estimate
    # passes a space limit, yet small (the smallest size, one language).
    small = "h264-%d" % RUN_SIZES[1][1]
    ffmpeg(*looped(pieces[small]), *looped(pieces["aac-en"]), "-map", "0:v", "-map", "1:a",
           "-c", "copy", "-t", str(RUN_PROGRESSIVE_SECONDS), "-movflags", "+faststart",
           os.path.join(folder, "progressive.mp4"))
    items["run_progressive"] = {"path": "run/progressive.mp4",
                                "duration": float(RUN_PROGRESSIVE_SECONDS)}
    make_looped_hls(os.path.join(out, "queue"), pieces, QUEUE_SECONDS)
    items["queue_hls"] = {"path": "queue/hls_variant/master.m3u8",
                          "duration": float(QUEUE_SECONDS)}
    # The same video as DASH tracks, as long as its HLS form: a device copy
    # is made from these and must hold the whole length the site names.
    os.makedirs(os.path.join(out, "queue", "dash"))
    for name, path, piece in (
            ("queue_dash_h264", "queue/dash/video-h264-%d.mp4" % height, "h264-%d" % height),
            ("queue_dash_aac_en", "queue/dash/audio-aac-en.mp4", "aac-en")):
        ffmpeg(*looped(pieces[piece]), "-c", "copy", "-t", str(QUEUE_SECONDS),
               "-frag_duration", str(RUN_SEGMENT_SECONDS * 1000000), *DASH_MUX,
               os.path.join(out, path))
        items[name] = {"path": path, "duration": float(QUEUE_SECONDS)}
    shutil.rmtree(work)


def generate(out):
    """Writes the whole set into the empty folder out, manifest last."""
    os.makedirs(out, exist_ok=True)
    if os.listdir(out):
        raise MediaError("output folder is not empty: %s" % out)
    items, skipped = {}, {}
    encoders = available_encoders()
    make_progressive(out, items)
    make_dash(out, items, skipped, encoders)
    make_codecs(out, items, skipped, encoders)
    make_hls(out, items)
    make_hls_live(out, items)
    make_captions(out, items)
    make_archive(out, items)
    make_talk_captions(out, items)
    make_run_video(out, items, skipped, encoders)
    for item in items.values():
        item["size"] = os.path.getsize(os.path.join(out, item["path"]))
    manifest = {"generator": script_digest(), "items": items, "skipped": skipped}
    with open(os.path.join(out, "manifest.json"), "w", encoding="utf-8") as handle:
        json.dump(manifest, handle, indent=2, sort_keys=True)
        handle.write("\n")
    return manifest


def default_cache_dir():
    if os.environ.get("ORVANE_MEDIA_CACHE"):
        return os.environ["ORVANE_MEDIA_CACHE"]
    if os.environ.get("ORVANE_BUNDLE_DIR"):
        return os.path.join(os.path.dirname(os.path.abspath(os.environ["ORVANE_BUNDLE_DIR"])),
                            "fixture-media")
    raise MediaError("no media cache folder: set ORVANE_MEDIA_CACHE or ORVANE_BUNDLE_DIR")


def ensure_media(cache_dir=None):
    """The folder of a finished set for this script, made once per cache folder.

    Test programs run in parallel: the first one generates into a temporary
    folder and renames it into place under an exclusive lock; the others wait
    on the lock and then find the finished folder.
    """
    cache_dir = os.path.abspath(cache_dir or default_cache_dir())
    final = os.path.join(cache_dir, "media-" + script_digest()[:16])
    if os.path.isfile(os.path.join(final, "manifest.json")):
        return final
    os.makedirs(cache_dir, exist_ok=True)
    with open(os.path.join(cache_dir, ".lock"), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isfile(os.path.join(final, "manifest.json")):
            return final
        # Leftovers of a generator that was killed, and sets of older versions
        # of this script; nobody else generates while the lock is held.
        for name in os.listdir(cache_dir):
            if name.startswith((".tmp-", "media-")):
                shutil.rmtree(os.path.join(cache_dir, name), ignore_errors=True)
        work = tempfile.mkdtemp(prefix=".tmp-", dir=cache_dir)
        try:
            generate(work)
            os.chmod(work, 0o755)
            os.rename(work, final)
        except BaseException:
            shutil.rmtree(work, ignore_errors=True)
            raise
    return final


def main(argv=None):
    parser = argparse.ArgumentParser(description="Make the test media.")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--out", help="generate into this empty folder")
    group.add_argument("--cache", help="generate once into this cache folder")
    args = parser.parse_args(argv)
    try:
        if args.out:
            generate(args.out)
            folder = os.path.abspath(args.out)
        else:
            folder = ensure_media(args.cache)
    except (MediaError, OSError, subprocess.CalledProcessError) as error:
        print("make_media: %s" % error, file=sys.stderr)
        return 1
    print("MEDIA %s" % folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
