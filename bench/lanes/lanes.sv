// 64 lanes, each a small engine that wakes up now and then, streams a burst of pseudo-random
// words into an accumulator and goes back to sleep: a mix of busy buses, counters, control
// bits and long quiet stretches, as a real design's trace has.

module lane #(
    parameter logic [15:0] SEED = 16'h1
) (
    input logic clk,
    input logic rst_n,
    input logic [31:0] noise,
    output logic done
);
  typedef enum logic [1:0] {
    IDLE,
    LOAD,
    RUN,
    DRAIN
  } state_t;

  state_t state;
  logic [15:0] lfsr;
  logic [7:0] count;
  logic [31:0] data;
  logic [31:0] acc;
  logic valid;

  always_ff @(posedge clk or negedge rst_n) begin
    if (!rst_n) begin
      state <= IDLE;
      lfsr <= SEED;
      count <= 8'd0;
      data <= 32'd0;
      acc <= 32'd0;
      valid <= 1'b0;
      done <= 1'b0;
    end else begin
      case (state)
        // Wakes up with a chance of 1 in 32 per cycle, at different cycles in every lane.
        IDLE:
        if ((noise[4:0] ^ SEED[4:0]) == 5'd0) begin
          count <= {3'b0, noise[8:4] ^ SEED[8:4]} + 8'd4;
          state <= LOAD;
        end
        LOAD: begin
          lfsr  <= lfsr ^ noise[31:16];
          state <= RUN;
        end
        RUN: begin
          lfsr  <= {lfsr[14:0], lfsr[15] ^ lfsr[13] ^ lfsr[12] ^ lfsr[10]};
          valid <= lfsr[0];
          if (lfsr[0]) begin
            data <= {SEED[7:0], count, lfsr};
            acc  <= acc + data;
          end
          count <= count - 8'd1;
          if (count == 8'd0) state <= DRAIN;
        end
        DRAIN: begin
          valid <= 1'b0;
          done  <= ~done;
          state <= IDLE;
        end
      endcase
    end
  end
endmodule

module lanes (
    input logic clk,
    input logic rst_n,
    output logic [63:0] done
);
  // A free-running source the lanes draw their decisions from.
  logic [31:0] noise;
  always_ff @(posedge clk or negedge rst_n) begin
    if (!rst_n) noise <= 32'h1;
    else noise <= {noise[30:0], noise[31] ^ noise[21] ^ noise[1] ^ noise[0]};
  end

  for (genvar i = 0; i < 64; i++) begin : g
    lane #(.SEED(16'(i * 40503 + 1))) u (
        .clk,
        .rst_n,
        .noise,
        .done(done[i])
    );
  end
endmodule
