/*
 * Declares one function pointer per FFmpeg call, nil until a loader fills it. Each library has a
 * table macro that hands its functions to a macro X chosen by whoever expands it, so one list can
 * serve several uses. The tables are expanded at the end with a declaring macro that takes each
 * type from the FFmpeg headers, so a new function needs just one table entry.
 */
#pragma once
// The FFmpeg functions the player calls, as function-pointer variables filled when the libraries are
// loaded at run time (wpFFLoad). The FFmpeg headers give the types only: nothing links against
// FFmpeg, so a machine without it still runs the player. Code calls ffapi::name(...) after
// FFmpegInit answered true; an entry marked optional may be nil and is tested before each call.
//
// Written by the loader under its lock before FFmpegInit answers; read by any thread afterwards.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/version.h>
#include <libpostproc/version_major.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace orv::ffapi {

// X(name, optional) for every function of each library's binding table.
#define ORV_FF_AVUTIL_FUNCS(X)            \
  X(avutil_version, false)                \
  X(av_log_set_callback, false)           \
  X(av_log_format_line2, false)           \
  X(av_malloc, false)                     \
  X(av_free, false)                       \
  X(av_strdup, false)                     \
  X(av_strerror, false)                   \
  X(av_dict_get, false)                   \
  X(av_dict_set_int, false)               \
  X(av_dict_free, false)                  \
  X(av_rescale_q, false)                  \
  X(av_reduce, false)                     \
  X(av_pix_fmt_desc_get, false)           \
  X(av_frame_alloc, false)                \
  X(av_frame_free, false)                 \
  X(av_frame_unref, false)                \
  X(av_frame_get_side_data, false)        \
  X(av_buffer_ref, false)                 \
  X(av_buffer_unref, false)               \
  X(av_image_get_buffer_size, false)      \
  X(av_image_fill_arrays, false)          \
  X(av_display_rotation_get, false)       \
  X(av_hwdevice_find_type_by_name, false) \
  X(av_hwdevice_ctx_create, false)        \
  X(av_hwframe_transfer_data, false)      \
  X(av_realloc, false)                    \
  X(av_fast_malloc, false)                \
  X(av_freep, false)                      \
  X(av_get_bytes_per_sample, false)       \
  X(av_samples_get_buffer_size, false)    \
  X(av_sample_fmt_is_planar, false)       \
  X(av_channel_layout_default, false)     \
  X(av_channel_layout_from_mask, false)   \
  X(av_channel_layout_uninit, false)

// sws_getCachedContext returns the context passed in while its parameters still match, and
// otherwise frees it and makes a new one, so the caller must keep the returned pointer.
#define ORV_FF_SWSCALE_FUNCS(X)  \
  X(swscale_version, false)      \
  X(sws_getCachedContext, false) \
  X(sws_scale, false)            \
  X(sws_freeContext, false)

// swr_alloc_set_opts2 only sets a context up; it must pass swr_init before it converts. swr_free
// takes the pointer's address and sets it to nil.
#define ORV_FF_SWRESAMPLE_FUNCS(X) \
  X(swresample_version, false)     \
  X(swr_alloc, false)              \
  X(swr_init, false)               \
  X(swr_convert, false)            \
  X(swr_free, false)               \
  X(swr_alloc_set_opts2, false)

// A sent packet may give no frame or several. A nil packet drains the decoder, and after that
// avcodec_flush_buffers must come before new packets.
#define ORV_FF_AVCODEC_FUNCS(X)           \
  X(avcodec_version, false)               \
  X(avcodec_alloc_context3, false)        \
  X(avcodec_free_context, false)          \
  X(avcodec_parameters_to_context, false) \
  X(avcodec_find_decoder, false)          \
  X(av_codec_iterate, false)              \
  X(av_codec_is_decoder, false)           \
  X(avcodec_open2, false)                 \
  X(avcodec_close, false)                 \
  X(avcodec_send_packet, false)           \
  X(avcodec_receive_frame, false)         \
  X(avcodec_flush_buffers, false)         \
  X(avcodec_default_get_buffer2, false)   \
  X(av_packet_alloc, false)               \
  X(av_packet_free, false)                \
  X(av_packet_unref, false)

// av_stream_get_side_data left the API after 6.x: optional.
#define ORV_FF_AVFORMAT_FUNCS(X)      \
  X(avformat_version, false)          \
  X(avformat_alloc_context, false)    \
  X(avformat_open_input, false)       \
  X(avformat_find_stream_info, false) \
  X(avformat_close_input, false)      \
  X(avio_alloc_context, false)        \
  X(avio_context_free, false)         \
  X(avio_feof, false)                 \
  X(avio_seek, false)                 \
  X(av_read_frame, false)             \
  X(av_seek_frame, false)             \
  X(av_stream_get_side_data, true)

// A graph is allocated, given its source and sink, parsed and then configured; only after that do
// frames go in at the buffersrc and come out at the buffersink.
#define ORV_FF_AVFILTER_FUNCS(X)         \
  X(avfilter_version, false)             \
  X(avfilter_get_by_name, false)         \
  X(avfilter_graph_alloc, false)         \
  X(avfilter_graph_create_filter, false) \
  X(avfilter_graph_parse_ptr, false)     \
  X(avfilter_graph_config, false)        \
  X(avfilter_graph_free, false)          \
  X(avfilter_inout_alloc, false)         \
  X(avfilter_inout_free, false)          \
  X(av_buffersrc_add_frame_flags, false) \
  X(av_buffersink_get_frame, false)

#define ORV_FF_AVDEVICE_FUNCS(X) \
  X(avdevice_version, false)     \
  X(avdevice_register_all, false)

// X(swr_free, false) becomes inline decltype(&::swr_free) swr_free = nullptr. The leading :: names
// FFmpeg's function rather than the new variable, and decltype reads only its type, so nothing has
// to be linked. inline gives the whole program one variable, so an address stored once is seen
// everywhere.
#define ORV_FF_DECLARE(name, optional) inline decltype(&::name) name = nullptr;
// The table macros stay defined after this, so an includer can expand them with an X of its own.
ORV_FF_AVUTIL_FUNCS(ORV_FF_DECLARE)
ORV_FF_SWSCALE_FUNCS(ORV_FF_DECLARE)
ORV_FF_SWRESAMPLE_FUNCS(ORV_FF_DECLARE)
ORV_FF_AVCODEC_FUNCS(ORV_FF_DECLARE)
ORV_FF_AVFORMAT_FUNCS(ORV_FF_DECLARE)
ORV_FF_AVFILTER_FUNCS(ORV_FF_DECLARE)
ORV_FF_AVDEVICE_FUNCS(ORV_FF_DECLARE)
#undef ORV_FF_DECLARE

}  // namespace orv::ffapi
